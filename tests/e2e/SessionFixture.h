// The fixture of the end-to-end tests: a private sound server playing a tone into its null
// sink (whose monitor is the default source), a desktop on a virtual display, and the program
// under test in a folder of its own, with the steps a user takes (start, Start, Esc, "+", Exit)
// and what a test looks at (the pattern moving, the message boxes, the configuration file).
// The desktop's shell, size and monitors are the derived fixture's choice. Screenshots are kept
// in LUMITONE_E2E_SHOTS when it is set. User-interface thread only.
#pragma once

#include "app/ConfigRecord.h"
#include "app/ConfigStore.h"
#include "tests/common/TestSound.h"
#include "tests/e2e/Desktop.h"
#include "tests/e2e/FormPlaces.h"
#include "tests/testserver/PrivateServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <optional>

namespace e2e {

using e2e::Desktop;
using e2e::Program;
using e2e::WaitFor;

inline constexpr int kScreenW = 1024, kScreenH = 768;
inline const QString kPanelName = QStringLiteral("^Lumitone$");
inline const QString kPatternName = QStringLiteral("Для прекращения нажмите клавишу Esc");
inline const QString kNameDialog = QStringLiteral("^Имя конфигурации");

// Places on a form (window coordinates at the design size), read from the form file: the
// centre of a button or spin edit, the indicator of a check box; (0, 0) when the form has no
// such control.
struct Place {
    int x, y;
};
inline Place FormPlace(const char* form, const char* control) {
    const QPoint p = ClickPlace(FormFile(QString::fromLatin1(form)), QString::fromLatin1(control));
    return {p.x(), p.y()};
}
inline Place PanelPlace(const char* control) {
    return FormPlace("ControlPanel.ui", control);
}
inline const Place kStart = PanelPlace("startButton");          // "Старт"
inline const Place kExit = PanelPlace("exitButton");            // "Выход"
inline const Place kAdd = PanelPlace("addConfigButton");        // "+"
inline const Place kEllipses = PanelPlace("ellipsesButton");    // the ellipses' button
inline const Place kFilled = PanelPlace("filledCheck");         // "Заливка фигур"
inline const Place kFullScreen = PanelPlace("fullScreenCheck"); // "Весь экран"
inline const Place kAlternation = PanelPlace("alternationCheck"); // "Чередование узоров"
inline const Place kOrderI = PanelPlace("orderIButton");          // "I"
inline const Place kPatternTime = PanelPlace("patternTimeSpin"); // seconds a pattern is shown

inline QString ShotsFolder() {
    return qEnvironmentVariable("LUMITONE_E2E_SHOTS");
}

inline void KeepShot(const QImage& image, const QString& name) {
    const QString folder = ShotsFolder();
    if (folder.isEmpty() || image.isNull()) return;
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// The raw volume of the default source's first channel, as the server reports it.
inline std::optional<int> SourceVolume(const PrivateServer& server) {
    const auto r =
        server.Pactl({QStringLiteral("get-source-volume"),
                      QString::fromLatin1(PrivateServer::kSink) + QStringLiteral(".monitor")});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(":\\s*(\\d+)\\s*/")).match(r.out);
    if (r.exitCode != 0 || !m.hasMatch()) return std::nullopt;
    return m.captured(1).toInt();
}

// The mixer's 0..65535 level as the server's volume (65536 is 100 %), rounded.
inline int ServerVolumeOf(int level) {
    return static_cast<int>((static_cast<int64_t>(level) * 65536 + 32767) / 65535);
}

class SessionFixture : public ::testing::Test {
protected:
    // The desktop the program runs on.
    virtual Shell DesktopShell() const { return Shell::Bare; }
    virtual QSize ScreenSize() const { return {kScreenW, kScreenH}; }
    virtual QList<QRect> Monitors() const { return {}; }

    void SetUp() override {
        // The program under the leak checker (the sanitizer build): the system libraries that
        // Qt's platforms load leak at exit (lsan.supp); their stacks are unwound in full, so
        // that the suppressions can name them.
        qputenv("LSAN_OPTIONS", "suppressions=" LUMITONE_E2E_LSAN_SUPPRESSIONS
                                ":print_suppressions=0:fast_unwind_on_malloc=0");
        ASSERT_TRUE(StartServer());
        ASSERT_TRUE(
            desktop.Start(ScreenSize().width(), ScreenSize().height(), DesktopShell(), Monitors()))
            << ShellName(DesktopShell()) << ": " << desktop.why().toStdString()
            << desktop.State().toStdString();
        ASSERT_TRUE(
            testsupport::WriteSquareWav(tone.filePath(QStringLiteral("tone.wav")), 12000, 98, 120));
        player = server.Play(tone.filePath(QStringLiteral("tone.wav")));
        ASSERT_EQ(player->state(), QProcess::Running);
    }
    void TearDown() override {
        program.Kill();
        if (player) {
            player->kill();
            player->waitForFinished(3000);
        }
    }

    // Starts (or starts again) the server. Every start has a socket of its own; the program
    // reaches it at one fixed address, a link the start points at the new socket, as a user's
    // restarted server answers where the old one did.
    bool StartServer() {
        if (!server.Start()) {
            ADD_FAILURE() << server.why().toStdString();
            return false;
        }
        const QString link = tone.filePath(QStringLiteral("native"));
        QFile::remove(link);
        if (!QFile::link(server.Socket(), link)) return false;
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + link).toUtf8());
        return true;
    }

    // Starts the program and waits for its panel; the panel's window id.
    QString StartProgram() {
        if (!program.Start(QStringLiteral(LUMITONE_PROGRAM))) return {};
        panel = desktop.WaitForWindow(kPanelName, 20000);
        // The panel takes clicks once it is drawn: wait for a grab that is not blank.
        if (!panel.isEmpty())
            WaitFor([&] { return e2e::LitPixels(desktop.Grab(panel)) > 1000; }, 10000);
        return panel;
    }

    // Clicks Start and waits for the pattern window; its id.
    QString StartSession() {
        if (!desktop.Click(panel, kStart.x, kStart.y)) return {};
        return desktop.WaitForWindow(kPatternName, 10000);
    }

    // Waits until the pattern shows something and keeps changing: two grabs a few frames apart
    // that differ, the later one lit.
    bool PatternMoves(const QString& pattern, QImage* last = nullptr) {
        QImage before;
        QImage now;
        const bool moving = WaitFor(
            [&] {
                before = now;
                now = desktop.Grab(pattern);
                return !before.isNull() && !now.isNull() && e2e::LitPixels(now) > 200 &&
                       e2e::DifferentPixels(before, now) > 50;
            },
            10000);
        if (last) *last = now;
        return moving;
    }

    // Esc in the pattern window; true once it is gone, the desktop has let go of it and the
    // panel is still there. A window manager that has not yet taken the window's end (a slow
    // machine: the window is unmapped, its frame not yet) takes the next click for itself.
    bool EndSession(const QString& pattern) {
        return desktop.Key(pattern, {QStringLiteral("Escape")}) &&
               desktop.WaitWindowGone(kPatternName, 10000) &&
               WaitFor([&] { return !desktop.Stacking().contains(pattern); }, 10000) &&
               !desktop.FindWindows(kPanelName).isEmpty();
    }

    // "+" on the panel, the name typed into the name dialog, OK by Return.
    bool AddConfiguration(const QString& name) {
        if (!desktop.Click(panel, kAdd.x, kAdd.y)) return false;
        const QString dialog = desktop.WaitForWindow(kNameDialog, 10000);
        return !dialog.isEmpty() && desktop.Type(dialog, name) &&
               desktop.Key(dialog, {QStringLiteral("Return")}) &&
               desktop.WaitWindowGone(kNameDialog, 10000);
    }

    // Exit on the panel; the program ends by itself with status 0.
    bool Exit() {
        return desktop.Click(panel, kExit.x, kExit.y) && program.WaitExit(15000) &&
               program.ExitCode() == 0;
    }

    // The server goes away as a crashed one does: the tone's player ends, the server is killed.
    void KillServer() {
        player->kill();
        player->waitForFinished(3000);
        server.Stop(SIGKILL);
    }

    // Waits up to ten seconds for the panel's message boxes; their ids, none if none came.
    QStringList WaitForMessageBoxes() {
        QStringList boxes;
        WaitFor(
            [&] {
                boxes = desktop.FindDialogs(kPanelName, panel);
                return !boxes.isEmpty();
            },
            10000);
        return boxes;
    }

    bool ReadConfigFile(TConfigStore& store) {
        store.FileName = program.FilePath(QStringLiteral("LMT.cng"));
        return store.LoadConfigs();
    }

    PrivateServer server;
    Desktop desktop;
    Program program{desktop};
    QTemporaryDir tone;
    std::unique_ptr<QProcess> player;
    QString panel;
};

} // namespace e2e
