// lumitone: the program entry. Sets the application title and the user's language (Russian or
// English), makes sure it is the only copy for its folder (a second copy brings the first to the
// front and ends), makes the session model and the windows in their order (control panel,
// pattern window; the name dialog and the about box once the panel is on the screen) and runs
// the event loop until the panel closes. What the panel's start needs and no window does is
// loaded on another thread meanwhile (StartUpLoads).
#include "app/ProgramWindows.h"
#include "app/StartUpLoads.h"
#include "platform/Language.h"
#include "platform/Mixer.h"
#include "platform/SingleInstance.h"
#include "platform/WindowSystem.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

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
    // Another thread loads what the panel's first paint needs and no window does, once the
    // application object exists; made before it (see StartUpLoads).
    StartUpLoads loads;
    QApplication app(argc, argv);
    const StartUpLoads::WithApplication loadsWithApplication(loads);
    // The application's title (message boxes take it too). Only the name is set: a display
    // name would be appended by the window system to every other window's caption.
    QApplication::setApplicationName(QStringLiteral("Lumitone"));
    // Before any window is made: the user's language, English when it is neither of ours.
    InstallSystemLanguage();

    // The configuration file lives in the folder the program runs in.
    SingleInstance instance(QDir::currentPath());
    // Answering later copies waits for the panel's first paint: it costs the file system a few
    // changes that the first paint does not need, and a copy started meanwhile keeps trying.
    if (instance.claim(5000, SingleInstance::Answering::Later) == SingleInstance::Role::Second) {
        const QString text =
            instance.answered()
                ? QApplication::translate("main", "Lumitone уже запущена в папке «%1»: её окно "
                                                  "выведено на передний план.")
                : QApplication::translate("main", "Lumitone уже запущена в папке «%1», но не "
                                                  "отвечает; вторая копия не запущена.");
        std::fprintf(stderr, "%s\n", text.arg(QDir::currentPath()).toLocal8Bit().constData());
        return 0;
    }

    // The sound server answers on a thread of its own while the panel is being made, which
    // asks whether there is one.
    mixerConnectAhead();
    ProgramWindows program(ProgramWindows::Dialogs::AfterFirstPaint);
    QObject::connect(&instance, &SingleInstance::activationRequested, &program.panel,
                     [&program] { BringToFront(program.panel); });
    QObject::connect(&program.panel, &ControlPanel::firstPaintDone, &instance,
                     &SingleInstance::answerCallers);
    // A panel the window system never shows answers all the same.
    QTimer::singleShot(1000, &instance, &SingleInstance::answerCallers);
    program.panel.show();
    return QApplication::exec();
}
