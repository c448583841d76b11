// Helpers shared by the tests: waiting for a condition by pumping the event loop (tests never
// sleep), capturing the program's message boxes, speaking a language for a while, and
// temporary folders. User-interface thread only.
#pragma once

#include "platform/Language.h"
#include "platform/MessageBox.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace testsupport {

// Runs the event loop until cond() holds or timeoutMs passes; returns cond()'s last value.
bool PumpUntil(const std::function<bool()>& cond, int timeoutMs = 5000);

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
