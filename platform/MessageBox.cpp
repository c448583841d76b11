#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace {
MessageBoxHook& Hook() {
    static MessageBoxHook hook;
    return hook;
}
} // namespace

void ShowMessage(const QString& text, MessageKind kind) {
    if (Hook()) {
        Hook()(text, kind);
        return;
    }
    // Over the window in use, so that it stands above a window kept on top (the pattern).
    QWidget* over = QApplication::activeModalWidget();
    if (!over) over = QApplication::activeWindow();
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
                    QApplication::applicationDisplayName(), text, QMessageBox::Ok, over);
    box.exec();
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    MessageBoxHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}
