// lumitone: the program entry. Sets the application title and the user's language (Russian or
// English), makes sure it is the only copy for its folder (a second copy brings the first to the
// front and ends), makes the session model and the windows in their order (control panel,
// pattern window; the name dialog and the about box once the panel is on the screen) and runs
// the event loop until the panel closes. What the panel's start needs and no window does is
// loaded on another thread meanwhile (StartUpLoads).
#include "app/ProgramWindows.h"
#include "app/StartUpLoads.h"
#include "platform/Language.h"
#include "platform/SingleInstance.h"
#include "platform/WindowSystem.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace {

// The window in use comes forward: a box or session over the panel, else the panel itself.
void BringToFront(QWidget& panel) {
    QWidget* front = QApplication::activeModalWidget();
    if (!front) front = &panel;
    if (front->isMinimized()) front->showNormal();
    front->show();
    BringForward(front);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Meanwhile another thread loads what the panel's first paint needs and no window does.
    StartUpLoads loads;
    // The application's title (message boxes take it too). Only the name is set: a display
    // name would be appended by the window system to every other window's caption.
    QApplication::setApplicationName(QStringLiteral("Lumitone"));
    // Before any window is made: the user's language, English when it is neither of ours.
    InstallSystemLanguage();

    // The configuration file lives in the folder the program runs in.
    SingleInstance instance(QDir::currentPath());
    if (instance.claim() == SingleInstance::Role::Second) {
        const QString text =
            instance.answered()
                ? QApplication::translate("main", "Lumitone уже запущена в папке «%1»: её окно "
                                                  "выведено на передний план.")
                : QApplication::translate("main", "Lumitone уже запущена в папке «%1», но не "
                                                  "отвечает; вторая копия не запущена.");
        std::fprintf(stderr, "%s\n", text.arg(QDir::currentPath()).toLocal8Bit().constData());
        return 0;
    }

    ProgramWindows program(ProgramWindows::Dialogs::AfterFirstPaint);
    QObject::connect(&instance, &SingleInstance::activationRequested, &program.panel,
                     [&program] { BringToFront(program.panel); });
    program.panel.show();
    return QApplication::exec();
}
