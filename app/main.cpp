// lumitone: the program entry. Sets the application title, makes the four windows in their
// order (main window, pattern window, name dialog, about box) and runs the event loop until
// the main window closes. The program speaks the user's language (Russian or English).
#include "app/ProgramWindows.h"
#include "platform/Language.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The application's title (message boxes take it too). Only the name is set: a display
    // name would be appended by the window system to every other window's caption.
    QApplication::setApplicationName(QStringLiteral("Lumitone"));
    // Before any window is made: the user's language, English when it is neither of ours.
    InstallSystemLanguage();
    ProgramWindows forms;
    forms.panel.show();
    return QApplication::exec();
}
