// Runs a modal window's showModal with a script that acts inside its event loop (as the user
// would: keys, clicks), and closes the window if the script left it open, so a failing test
// never hangs. User-interface thread only.
#pragma once

#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace modalrun {

// Returns what showModal returned; stuck is set when the script left the window open.
template <class Form>
int Run(Form& form, const std::function<void()>& script, bool* stuck = nullptr) {
    if (stuck) *stuck = false;
    QTimer::singleShot(0, &form, [&] {
        testsupport::PumpUntil([&] { return form.isVisible(); }, 5000);
        script();
        if (testsupport::PumpUntil([&] { return !form.isVisible(); }, 3000)) return;
        if (stuck) *stuck = true;
        form.reject();
    });
    return form.showModal();
}

// Types text into w key by key, any letters (QTest's key clicks know ASCII only).
inline void Type(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

} // namespace modalrun
