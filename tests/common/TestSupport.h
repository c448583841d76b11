// Helpers shared by the tests, benchmarks and test tools: waiting for a condition by pumping
// the event loop (tests never sleep), running a program to its end, capturing the program's
// message boxes, speaking a language for a while, and temporary folders. User-interface thread
// only.
#pragma once

#include "platform/Language.h"
#include "platform/MessageBox.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace testsupport {

// Runs the event loop until cond() holds or timeoutMs passes; returns cond()'s last value.
bool PumpUntil(const std::function<bool()>& cond, int timeoutMs = 5000);

// What a program run by RunProcess did.
struct ProcessResult {
    int exitCode = -1; // -1: did not start, did not end in time, or crashed
    QByteArray output; // its standard output as it came
    QString out;       // the same as UTF-8 text
    QString err;       // its standard error (or why it did not run)
    bool ok() const { return exitCode == 0; }
};

// How RunProcess waits: blocked (nothing else of this thread runs meanwhile, so other processes
// the caller holds are left for it to wait on), or pumping events (the caller's windows and
// sockets keep answering; the end-to-end harness's tools).
enum class Waiting { Blocked, PumpingEvents };

// Runs program with args to its end, at most timeoutMs, in env (this process's own by default)
// and workingDir (this process's by default). A program that does not end in time is ended by
// its process id (SIGTERM, then SIGKILL).
ProcessResult RunProcess(const QString& program, const QStringList& args, int timeoutMs = 30000,
                         const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                         const QString& workingDir = {}, Waiting waiting = Waiting::Blocked);

// While alive, message boxes are recorded instead of shown.
class MessageBoxCatcher {
public:
    MessageBoxCatcher();
    ~MessageBoxCatcher();
    MessageBoxCatcher(const MessageBoxCatcher&) = delete;
    MessageBoxCatcher& operator=(const MessageBoxCatcher&) = delete;

    struct Shown {
        QString text;
        MessageKind kind;
    };
    const QList<Shown>& shown() const { return shown_; }
    QStringList texts() const;
    void clear() { shown_.clear(); }

private:
    QList<Shown> shown_;
    MessageBoxHook previous_;
};

// While alive, the program speaks language (its catalogues installed; the English one must be
// linked in, as it is with the program's resources library); the one before comes back after.
// A test that asserts the language loaded checks Loaded().
class LanguageScope {
public:
    explicit LanguageScope(Language language);
    ~LanguageScope();
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;
    bool Loaded() const { return loaded_; }

private:
    Language previous_;
    bool loaded_;
};

} // namespace testsupport
