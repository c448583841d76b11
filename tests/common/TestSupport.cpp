#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

namespace testsupport {

bool PumpUntil(const std::function<bool()>& cond, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        if (deadline.hasExpired()) return cond();
        // Waits for events (up to 10 ms) instead of spinning; no fixed sleep.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

MessageBoxCatcher::MessageBoxCatcher() {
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

LanguageScope::LanguageScope(Language language)
    : previous_(CurrentLanguage()), loaded_(InstallLanguage(language)) {}

LanguageScope::~LanguageScope() {
    InstallLanguage(previous_);
}

} // namespace testsupport
