// The end-to-end harness: a virtual X display (Xvfb on a free display number) on which the real
// program runs in real windows, driven the way a user drives it (xdotool: keys after
// windowfocus --sync, clicks at window coordinates), and looked at through window grabs
// (ImageMagick's import). Every process it starts is ended by its process id when the object
// goes away; nothing is looked up or killed by name. Waiting is done by polling a condition with
// a timeout while the event loop runs, never by sleeping.
//
// The display numbers tried come from LUMITONE_E2E_DISPLAYS ("first-last"), by default a range
// well above the numbers people and tools pick by hand. User-interface thread only.
#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace e2e {

struct ToolResult {
    int exitCode = -1; // -1: did not start, timed out or crashed
    QString out;
    QString err;
    bool ok() const { return exitCode == 0; }
};

// Runs a helper tool to its end (bounded by timeoutMs) with env.
ToolResult RunTool(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                   int timeoutMs = 10000);

// Polls cond every few milliseconds while the event loop runs; true as soon as it holds.
bool WaitFor(const std::function<bool()>& cond, int timeoutMs);

class Desktop {
public:
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Starts Xvfb width x height x 24 on the first free display number; false with why().
    bool Start(int width, int height);
    void Stop();
    QString DisplayName() const { return display_; }
    // Whether the X server still runs, and what it wrote: for failure messages.
    QString State() const;
    QString why() const { return why_; }

    // The environment of a program on this display: this process's own (the private sound
    // server's variables included) with DISPLAY set, the X11 platform chosen, Wayland unset.
    QProcessEnvironment Environment() const;

    ToolResult XDoTool(const QStringList& args, int timeoutMs = 10000) const;

    // Visible windows whose name matches the regular expression (xdotool's search).
    QStringList FindWindows(const QString& nameRegex) const;
    // Waits for one visible window whose name matches; its id, or empty after the timeout.
    QString WaitForWindow(const QString& nameRegex, int timeoutMs = 10000) const;
    // Waits until no visible window matches.
    bool WaitWindowGone(const QString& nameRegex, int timeoutMs = 10000) const;
    // Visible windows whose name matches and that are dialogs (_NET_WM_WINDOW_TYPE_DIALOG).
    QStringList FindDialogs(const QString& nameRegex) const;

    // Focuses the window (waiting until it has the focus) and presses the keys (xdotool names).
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
    };
    Geometry WindowGeometry(const QString& window) const;

    // The window's pixels as the X server holds them (a null image on failure).
    QImage Grab(const QString& window) const;
    // The whole screen.
    QImage GrabScreen() const { return Grab(QStringLiteral("root")); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> xvfb_;
    QString display_;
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
    // Waits for the program to end by itself.
    bool WaitExit(int timeoutMs = 10000);
    void Kill();
    bool Running() const;
    qint64 Pid() const;
    int ExitCode() const;
    QString Folder() const { return dir_.path(); }
    QString FilePath(const QString& name) const { return dir_.filePath(name); }
    // What the program wrote to its standard output and error so far.
    QString Output();

private:
    const Desktop& desktop_;
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    QString output_;
    QStringList locale_{QStringLiteral("LANGUAGE=ru"), QStringLiteral("LANG=C.UTF-8")};
};

// Counts pixels that are not black.
qint64 LitPixels(const QImage& image);
// Pixels that differ between two images of the same size (-1 for different sizes).
qint64 DifferentPixels(const QImage& a, const QImage& b);

} // namespace e2e
