/*
 * Waits, runs programs and swaps program-wide settings for the tests. RunProcess either blocks or
 * waits through PumpUntil, which keeps this thread's events going. The two scope classes change a
 * global state, the message box hook or the language, and put the former one back when destroyed,
 * so nested ones must end in reverse order.
 */
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>

namespace testsupport {

bool PumpUntil(const std::function<bool()>& cond, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        // Asked once more, since the condition may have come true after the loop's last look.
        if (deadline.hasExpired()) return cond();
        // Waits for events (up to 10 ms) instead of spinning; no fixed sleep.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

ProcessResult RunProcess(const QString& program, const QStringList& args, int timeoutMs,
                         const QProcessEnvironment& env, const QString& workingDir,
                         Waiting waiting) {
    QProcess p;
    p.setProcessEnvironment(env);
    if (!workingDir.isEmpty()) p.setWorkingDirectory(workingDir);
    p.start(program, args);
    ProcessResult r;
    if (!p.waitForStarted(5000)) {
        // exitCode keeps its initial -1, so ok() is false.
        r.err = p.errorString();
        return r;
    }
    const bool ended =
        waiting == Waiting::Blocked
            ? p.waitForFinished(timeoutMs)
            : PumpUntil([&] { return p.state() == QProcess::NotRunning; }, timeoutMs);
    if (!ended) {
        p.terminate();
        if (!p.waitForFinished(3000)) {
            p.kill();
            p.waitForFinished(3000);
        }
        r.err = QStringLiteral("timed out: ") + program + QLatin1Char(' ') + args.join(' ');
        return r;
    }
    // A crashed program has no meaningful exit code, so it counts as -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = p.readAllStandardOutput();
    r.out = QString::fromUtf8(r.output);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

MessageBoxCatcher::MessageBoxCatcher() {
    // The hook holds this object's address, so it must be taken out before the object goes.
    previous_ = SetMessageBoxHook([this](const QString& text, MessageKind kind) {
        shown_.append({text, kind});
    });
}

MessageBoxCatcher::~MessageBoxCatcher() {
    SetMessageBoxHook(previous_);
}

QStringList MessageBoxCatcher::texts() const {
    QStringList out;
    for (const auto& s : shown_) out << s.text;
    return out;
}

// previous_ is declared before loaded_, so the old language is read before the new one is
// installed.
LanguageScope::LanguageScope(Language language)
    : previous_(CurrentLanguage()), loaded_(InstallLanguage(language)) {}

LanguageScope::~LanguageScope() {
    InstallLanguage(previous_);
}

} // namespace testsupport
