#include "platform/MessageBox.h"

#include "platform/WindowSystem.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QShowEvent>

namespace {
MessageBoxHook& Hook() {
    static MessageBoxHook hook;
    return hook;
}

// A box that stands over the middle of the window it is shown over (a full-screen pattern, or
// the panel), whatever the window system would choose.
class CentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* e) override {
        QMessageBox::showEvent(e); // sizes the box to its text
        if (const QWidget* over = parentWidget()) {
            const QPoint middle = over->window()->geometry().center();
            move(middle - QPoint(width() / 2, height() / 2));
        }
    }
};

} // namespace

void ShowMessage(const QString& text, MessageKind kind) {
    if (Hook()) {
        Hook()(text, kind);
        return;
    }
    // Over the window in use, so that it stands above a window kept on top (the pattern).
    QPointer<QWidget> over = QApplication::activeModalWidget();
    if (!over) over = QApplication::activeWindow();
    // On Wayland a separate window would take the desktop's focus from a full-screen window,
    // which the compositor then lowers below its panels (and the pointer it hides shows again),
    // and could not be placed: over a window the box is that window's pop-up, placed over its
    // middle.
    const bool popUp = OnWayland() && over;
    CentredBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
                   QApplication::applicationDisplayName(), text, QMessageBox::Ok, over,
                   popUp ? Qt::Popup | Qt::FramelessWindowHint
                         : Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    if (popUp) {
        // A pop-up opened by the program, not by the user, gets no keyboard of its own: the
        // keys still reach the window under it, and close the box from there.
        for (const QKeySequence& key :
             {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter),
              QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Space)}) {
            auto* shortcut = new QShortcut(key, &box);
            shortcut->setContext(Qt::ApplicationShortcut);
            QObject::connect(shortcut, &QShortcut::activated, &box, &QMessageBox::accept);
        }
    }
    box.exec();
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    MessageBoxHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}
