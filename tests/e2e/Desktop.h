// The end-to-end harness: a virtual X display (Xvfb on a free display number) on which the real
// program runs in real windows, driven the way a user drives it (xdotool: keys after
// windowfocus --sync, clicks at window coordinates), and looked at through window grabs
// (ImageMagick's import). Every process it starts is ended by its process id when the object
// goes away; nothing is looked up or killed by name. Waiting is done by polling a condition with
// a timeout while the event loop runs, never by sleeping.
//
// The desktop on the display is one of: the bare X server; openbox or xfwm4 (with a session bus of
// its own, as in its desktop), window managers; weston, a
// Wayland compositor whose X11 back end shows its output in a window of the X display, so that
// the program runs natively on Wayland while xdotool's keys and pointer reach weston as a user's
// would. On weston the windows are Wayland surfaces: their ids ("wl:", process id, surface number),
// titles, places and stacking layers come from weston's scene graph (weston-debug), their
// pixels from the X display's screen. The X display may be split into several RandR monitors,
// each a screen for the program.
//
// The display numbers tried come from LUMITONE_E2E_DISPLAYS ("first-last"), by default a range
// well above the numbers people and tools pick by hand. User-interface thread only.
#pragma once

#include "tests/common/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace e2e {

// What a helper tool did: the common test runner's result.
using ToolResult = testsupport::ProcessResult;

// The common runner (testsupport::RunProcess) with the harness's argument order.
inline ToolResult RunTool(const QString& program, const QStringList& args,
                          const QProcessEnvironment& env, int timeoutMs = 10000) {
    return testsupport::RunProcess(program, args, timeoutMs, env, {},
                                   testsupport::Waiting::PumpingEvents);
}

// The common wait helper (testsupport::PumpUntil).
using testsupport::PumpUntil;
inline bool WaitFor(const std::function<bool()>& cond, int timeoutMs) {
    return PumpUntil(cond, timeoutMs);
}

enum class Shell { Bare, Openbox, Xfwm4, Weston };
const char* ShellName(Shell shell);

class Desktop {
public:
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Starts Xvfb width x height x 24 on the first free display number and the shell on it;
    // monitors, when given, divide the screen into RandR monitors. False with why().
    bool Start(int width, int height, Shell shell = Shell::Bare, const QList<QRect>& monitors = {});
    void Stop();
    Shell shell() const { return shell_; }
    QString DisplayName() const { return display_; }
    // The X server's process id (0 when it does not run): for the benchmarks' CPU figures.
    qint64 ServerPid() const { return xvfb_ ? xvfb_->processId() : 0; }
    // Whether the X server still runs, and what it wrote: for failure messages.
    QString State() const;
    QString why() const { return why_; }

    // The environment of a program on this desktop: this process's own (the private sound
    // server's variables included) with DISPLAY set and, on weston, WAYLAND_DISPLAY; the platform
    // is left for the program to choose, as a user's session does.
    QProcessEnvironment Environment() const;
    // The environment of the X tools (xdotool, xprop, import): the X display only.
    QProcessEnvironment ToolEnvironment() const;

    ToolResult XDoTool(const QStringList& args, int timeoutMs = 10000) const;

    // Visible windows whose name matches the regular expression (xdotool's search).
    QStringList FindWindows(const QString& nameRegex) const;
    // Waits for one visible window whose name matches; its id, or empty after the timeout.
    QString WaitForWindow(const QString& nameRegex, int timeoutMs = 10000) const;
    // Waits until no visible window matches.
    bool WaitWindowGone(const QString& nameRegex, int timeoutMs = 10000) const;
    // Visible windows whose name matches and that are dialogs (_NET_WM_WINDOW_TYPE_DIALOG; on
    // weston, whose surfaces carry no type: every pop-up, and every match but besides).
    QStringList FindDialogs(const QString& nameRegex, const QString& besides = {}) const;

    // Focuses the window (waiting until it has the focus) and presses the keys (xdotool names).
    // On weston the keys go to the surface weston has given the keyboard (the one shown or
    // clicked last), as a user's keyboard does.
    bool Key(const QString& window, const QStringList& keys) const;
    // Types text into the focused window.
    bool Type(const QString& window, const QString& text) const;
    // A left click at window coordinates.
    bool Click(const QString& window, int x, int y) const;

    // The window's name as the window manager would show it (empty on failure).
    QString WindowName(const QString& window) const;

    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
        bool valid = false;
        QRect rect() const { return {x, y, width, height}; }
    };
    // The window's client area (without the frame) in screen coordinates.
    Geometry WindowGeometry(const QString& window) const;
    // Whether the window manager keeps the window full screen, above every ordinary window (on
    // X11 _NET_WM_STATE_FULLSCREEN; on weston, the window in the full-screen layer).
    bool IsFullScreen(const QString& window) const;
    // weston's pop-up surfaces (which have no titles), from the top down; none on X11.
    QStringList Popups() const;
    // Moves the pointer to x, y on the screen (waiting, on weston, until weston has it there).
    bool MovePointer(int x, int y) const;
    // Whether weston draws a pointer (a program that hides it over its window draws none);
    // X11 does not tell, so always false there.
    bool PointerShown() const;
    // Windows of the desktop from the top down, their ids (X11: the window manager's stacking
    // list of client windows; weston: the surfaces of every layer, top layer first).
    QStringList Stacking() const;

    // Starts a plain window that asks to stay above all others (a small X11 program, drawn in
    // pure red), titled title; false with why(). It is ended with the desktop.
    bool StartOnTopWindow(const QString& title, const QRect& place);

    // The window's pixels as the X server holds them (a null image on failure).
    QImage Grab(const QString& window) const;
    // The whole screen.
    QImage GrabScreen() const { return Grab(QStringLiteral("root")); }

private:
    bool StartXvfb(int width, int height);
    bool StartWindowManager(const QString& program, const QStringList& args);
    bool StartSessionBus();
    bool StartWeston(int width, int height);
    bool SetMonitors(const QList<QRect>& monitors);

    struct Surface {
        QString id, title;
        QRect whole, opaque; // opaque is empty when the surface is all opaque or all clear
        bool fullyOpaque = false;
        bool fullScreenLayer = false;
        bool popup = false; // an xdg_popup: no title of its own
    };
    // weston's scene graph: the top-level surfaces from the top down.
    QList<Surface> Surfaces() const;
    std::optional<Surface> FindSurface(const QString& id) const;

    QTemporaryDir dir_;
    std::unique_ptr<QProcess> xvfb_;
    std::unique_ptr<QProcess> shell_process_;
    std::unique_ptr<QProcess> bus_;
    QString bus_address_;
    std::vector<std::unique_ptr<QProcess>> helpers_;
    Shell shell_ = Shell::Bare;
    QString display_;
    QString run_;     // the session's run-time folder
    QString wayland_; // weston's socket, a full path
    QString why_;
};

// The program under test, started in a folder of its own (its working directory, where it
// keeps "LMT.cng") with private HOME and XDG folders, and in Russian (LANGUAGE=ru over the
// C.UTF-8 locale, which every system has, no LC_ALL or LC_MESSAGES) unless told otherwise,
// whatever the tests run under. (With a locale the machine has not generated, X11 writes a
// window's older name property in ASCII, and xdotool's search by name reads that one.)
class Program {
public:
    explicit Program(const Desktop& desktop);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The language settings for the next Start, in place of the Russian ones: "NAME=VALUE"
    // assignments of LANGUAGE, LC_ALL, LC_MESSAGES or LANG.
    void SetLocale(const QStringList& assignments) { locale_ = assignments; }
    bool Start(const QString& path, const QStringList& args = {});
    // Runs the program in another folder than its own (another program's, for two copies).
    void SetFolder(const QString& folder) { folder_ = folder; }
    // Waits for the program to end by itself.
    bool WaitExit(int timeoutMs = 10000);
    void Kill();
    bool Running() const;
    qint64 Pid() const;
    int ExitCode() const;
    QString Folder() const { return folder_.isEmpty() ? dir_.path() : folder_; }
    QString FilePath(const QString& name) const { return QDir(Folder()).filePath(name); }
    // What the program wrote to its standard output and error so far.
    QString Output();
    // What it wrote to its standard error alone.
    QString Errors();

private:
    void ReadOutput();

    const Desktop& desktop_;
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    QString folder_;
    QString output_;
    QString errors_;
    QStringList locale_{QStringLiteral("LANGUAGE=ru"), QStringLiteral("LANG=C.UTF-8")};
};

// Counts pixels that are not black.
qint64 LitPixels(const QImage& image);
// Pixels that differ between two images of the same size (-1 for different sizes).
qint64 DifferentPixels(const QImage& a, const QImage& b);

} // namespace e2e
