/*
 * Builds a private desktop on a virtual X server, runs a program in it, and drives and observes
 * that program through command-line tools. Desktop::Start brings up the server, the monitors and
 * then the shell, since each step needs the display of the one before; Stop ends them in reverse.
 * Under weston, windows are found by parsing its scene graph, and elsewhere by asking xdotool and
 * xprop, yet callers pass the same kind of string ids to the same methods. Program takes its
 * environment from the Desktop, so the desktop must be started first. The pixel functions count
 * over the images that Grab returns.
 */
#include "tests/e2e/Desktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>

#include <csignal>
#include <cstdlib>

namespace e2e {

namespace {

// Ends a process by its id: SIGTERM, a bounded wait, then SIGKILL.
void EndProcess(QProcess* p) {
    // Null and ended processes are passed over, so Stop can run on a desktop that came only half
    // way up.
    if (!p || p->state() == QProcess::NotRunning) return;
    p->terminate();
    if (!p->waitForFinished(3000)) {
        p->kill();
        p->waitForFinished(3000);
    }
}

// A value such as "200-219" gives 200 and 219; an unset variable or any other form gives 140 and
// 199. The order of the two is not checked: "219-200" matches and leaves StartXvfb no number to
// try.
std::pair<int, int> DisplayRange() {
    const QString spec = qEnvironmentVariable("LUMITONE_E2E_DISPLAYS");
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(\\d+)-(\\d+)$")).match(spec);
    if (m.hasMatch()) return {m.captured(1).toInt(), m.captured(2).toInt()};
    return {140, 199};
}

} // namespace

// ---- Desktop ---------------------------------------------------------------------------------

Desktop::Desktop() = default;

Desktop::~Desktop() {
    Stop();
}

const char* ShellName(Shell shell) {
    switch (shell) {
    case Shell::Bare:
        return "bare";
    case Shell::Openbox:
        return "openbox";
    case Shell::Xfwm4:
        return "xfwm4";
    case Shell::Weston:
        return "weston";
    }
    return "?";
}

bool Desktop::Start(int width, int height, Shell shell, const QList<QRect>& monitors) {
    // A second Start replaces the first desktop. When a step below fails, the processes already
    // started stay until Stop or the destructor ends them.
    Stop();
    // Set before anything is started, because Environment() chooses its variables by it.
    shell_ = shell;
    // The session's own run-time folder, as a user's login makes it (weston's socket, the
    // program's lock): private to the user.
    run_ = dir_.filePath(QStringLiteral("run"));
    QDir().mkpath(run_);
    QFile::setPermissions(run_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!StartXvfb(width, height)) return false;
    // The monitors are laid out before the window manager starts, so it finds them as it comes up.
    if (!monitors.isEmpty() && !SetMonitors(monitors)) return false;
    switch (shell) {
    case Shell::Bare:
        return true;
    case Shell::Openbox:
        return StartWindowManager(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    case Shell::Xfwm4:
        // The bus has to come first: StartWindowManager uses Environment(), which passes on the
        // address that StartSessionBus stored.
        return StartSessionBus() &&
               StartWindowManager(QStringLiteral("xfwm4"), {QStringLiteral("--compositor=off"),
                                                            QStringLiteral("--sm-client-disable")});
    case Shell::Weston:
        return StartWeston(width, height);
    }
    return false;
}

// Tries the numbers of the range in turn until a server of its own answers on one. The new process
// stays in a local variable until then, so xvfb_ never holds a server that failed.
bool Desktop::StartXvfb(int width, int height) {
    const auto [first, last] = DisplayRange();
    for (int n = first; n <= last; ++n) {
        // A lock file or socket means another server has (or had) the number.
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
            QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            continue;
        auto xvfb = std::make_unique<QProcess>();
        xvfb->setProcessChannelMode(QProcess::MergedChannels);
        xvfb->setStandardOutputFile(dir_.filePath(QStringLiteral("xvfb-%1.log").arg(n)));
        xvfb->start(QStringLiteral("Xvfb"),
                    {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("%1x%2x24").arg(width).arg(height), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp"),
                     // Not reset when the last client leaves (each helper tool is one): a
                     // client connecting during a reset is refused.
                     QStringLiteral("-noreset")});
        if (!xvfb->waitForStarted(5000)) {
            // Xvfb could not be run at all, which another display number would not change, so the
            // search ends here.
            why_ = QStringLiteral("Xvfb did not start: ") + xvfb->errorString();
            return false;
        }
        // Must be set before ToolEnvironment() is called, since xdpyinfo learns from it which
        // display to ask.
        display_ = QStringLiteral(":%1").arg(n);
        const QProcessEnvironment env = ToolEnvironment();
        const bool up = WaitFor(
            [&] {
                // A server that has died ends the wait at once instead of using up the ten
                // seconds; the test after the wait tells this from success.
                if (xvfb->state() != QProcess::Running) return true;
                return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
                       RunTool(QStringLiteral("xdpyinfo"), {}, env, 3000).ok();
            },
            10000);
        // The process is looked at again because xdpyinfo may have been answered by another server
        // that took the same number first.
        if (up && xvfb->state() == QProcess::Running) {
            xvfb_ = std::move(xvfb);
            return true;
        }
        EndProcess(xvfb.get()); // lost a race for the number, or too slow: try the next
        display_.clear();
    }
    why_ = QStringLiteral("no free display in %1..%2").arg(first).arg(last);
    return false;
}

bool Desktop::SetMonitors(const QList<QRect>& monitors) {
    // The X server's one output is "screen"; the first monitor takes it, the others none. The
    // sizes in millimetres make 96 dots an inch.
    for (int i = 0; i < monitors.size(); ++i) {
        const QRect& m = monitors[i];
        // For a monitor of 1920x1080 at the origin this gives "1920/508x1080/285+0+0": 1920 * 254
        // / 960 = 508 mm, which is 20 inches at 96 dots. Multiplying first keeps the integer
        // division from losing more than a fraction of a millimetre.
        const QString spec = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                 .arg(m.width())
                                 .arg(m.width() * 254 / 960)
                                 .arg(m.height())
                                 .arg(m.height() * 254 / 960)
                                 .arg(m.x())
                                 .arg(m.y());
        const ToolResult r =
            RunTool(QStringLiteral("xrandr"),
                    {QStringLiteral("--setmonitor"), QStringLiteral("monitor%1").arg(i), spec,
                     i == 0 ? QStringLiteral("screen") : QStringLiteral("none")},
                    ToolEnvironment());
        if (!r.ok()) {
            why_ = QStringLiteral("xrandr --setmonitor failed: ") + r.err;
            return false;
        }
    }
    return true;
}

bool Desktop::StartSessionBus() {
    // The bus prints its address; it is ended by its process id with the desktop.
    bus_ = std::make_unique<QProcess>();
    bus_->setProcessEnvironment(ToolEnvironment());
    // With --nofork the daemon stays this object's direct child, so ending bus_ ends the bus
    // itself.
    bus_->start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"),
                 QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
    if (!bus_->waitForStarted(5000)) {
        why_ = QStringLiteral("dbus-daemon did not start: ") + bus_->errorString();
        return false;
    }
    WaitFor(
        [&] {
            // The address may arrive in pieces, so they are joined until the line is complete. A
            // daemon that dies also ends the wait.
            bus_address_ += QString::fromUtf8(bus_->readAllStandardOutput());
            return bus_address_.contains(QLatin1Char('\n')) || bus_->state() != QProcess::Running;
        },
        10000);
    // Takes off the line end. An empty address means no bus, here and in Environment().
    bus_address_ = bus_address_.trimmed();
    if (bus_address_.isEmpty()) {
        why_ = QStringLiteral("dbus-daemon gave no address");
        return false;
    }
    return true;
}

// Starts a window manager and waits until it has taken over the display. Having started is not
// enough: a window opened before that could be left without a frame or state.
bool Desktop::StartWindowManager(const QString& program, const QStringList& args) {
    shell_process_ = std::make_unique<QProcess>();
    shell_process_->setProcessEnvironment(Environment());
    shell_process_->setProcessChannelMode(QProcess::MergedChannels);
    // Both output channels go to a file in the desktop's folder, where they can be read after a
    // failure.
    shell_process_->setStandardOutputFile(dir_.filePath(QStringLiteral("shell.log")));
    shell_process_->start(program, args);
    if (!shell_process_->waitForStarted(5000)) {
        why_ = program + QStringLiteral(" did not start: ") + shell_process_->errorString();
        return false;
    }
    // The window manager is in charge once it names itself on the root window.
    const bool up = WaitFor(
        [&] {
            if (shell_process_->state() != QProcess::Running) return true;
            return RunTool(QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                           ToolEnvironment(), 3000)
                .out.contains(QStringLiteral("window id"));
        },
        15000);
    // The wait also ends when the process dies, so its state decides whether the start succeeded.
    if (!up || shell_process_->state() != QProcess::Running) {
        why_ = program + QStringLiteral(" did not take the display");
        return false;
    }
    return true;
}

// Starts weston as a window on the X display, then waits for its panel, gives its window the X
// keyboard and brings the two pointers together. The order matters: the window is looked for only
// after the shell is up, and the pointer is checked through the scene graph.
bool Desktop::StartWeston(int width, int height) {
    // No animations (a fading window would be grabbed half drawn), no locking when idle.
    const QString ini = dir_.filePath(QStringLiteral("weston.ini"));
    QFile config(ini);
    if (!config.open(QIODevice::WriteOnly)) return false;
    config.write("[core]\nidle-time=0\n\n[shell]\nlocking=false\nanimation=none\n"
                 "close-animation=none\nstartup-animation=none\nfocus-animation=none\n");
    config.close();
    // weston is an X client here, so it gets the environment without WAYLAND_DISPLAY;
    // Environment() would add that variable, as shell_ is already Weston. The run-time folder is
    // added because weston makes its socket there.
    QProcessEnvironment env = ToolEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run_);
    shell_process_ = std::make_unique<QProcess>();
    shell_process_->setProcessEnvironment(env);
    shell_process_->setProcessChannelMode(QProcess::MergedChannels);
    shell_process_->setStandardOutputFile(dir_.filePath(QStringLiteral("shell.log")));
    shell_process_->start(
        QStringLiteral("weston"),
        {QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--use-pixman"),
         QStringLiteral("--width=%1").arg(width), QStringLiteral("--height=%1").arg(height),
         QStringLiteral("--socket=wayland-e2e"), QStringLiteral("--config=") + ini,
         // The scene graph (window titles, places and layers) is read through the debug
         // protocol.
         QStringLiteral("--debug")});
    if (!shell_process_->waitForStarted(5000)) {
        why_ = QStringLiteral("weston did not start: ") + shell_process_->errorString();
        return false;
    }
    // Set before the wait, since weston-debug finds the socket through Environment(), which reads
    // this field.
    wayland_ = run_ + QStringLiteral("/wayland-e2e");
    // Ready once its shell has drawn the desktop's panel.
    const bool up = WaitFor(
        [&] {
            if (shell_process_->state() != QProcess::Running) return true;
            // Until the socket exists there is nothing to connect to, so weston-debug is not run.
            if (!QFile::exists(wayland_)) return false;
            const ToolResult r = RunTool(QStringLiteral("weston-debug"),
                                         {QStringLiteral("scene-graph")}, Environment(), 3000);
            return r.out.contains(QStringLiteral("panel for output"));
        },
        20000);
    if (!up || shell_process_->state() != QProcess::Running) {
        why_ = QStringLiteral("weston did not start its shell");
        return false;
    }
    // Its output window takes the X keyboard, so that xdotool's keys reach weston.
    const ToolResult w =
        XDoTool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--class"), QStringLiteral("^Weston Compositor$")});
    // The search prints one id to a line; the first is taken.
    const QString output = w.out.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (output.isEmpty() ||
        !XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), output}).ok()) {
        why_ = QStringLiteral("weston's output window was not found");
        return false;
    }
    // weston's X11 back end moves its pointer by the X pointer's moves, from its output's
    // origin, and misses the first moves after its start: the two pointers can disagree by a
    // fixed offset. A move from the far corner to the origin takes weston's pointer to its
    // origin whatever the offset (it stops at the edge), so the two agree from then on; the
    // pointer then goes to the middle, until weston draws its cursor there.
    auto moveTo = [&](int x, int y) {
        XDoTool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x),
                 QString::number(y)});
    };
    const bool pointed = WaitFor(
        [&] {
            const int x = width / 2, y = height / 2;
            // The whole path is repeated in each round, because moves made too early are lost.
            moveTo(width - 1, height - 1);
            moveTo(0, 0);
            moveTo(x, y);
            const ToolResult r = RunTool(QStringLiteral("weston-debug"),
                                         {QStringLiteral("scene-graph")}, Environment(), 3000);
            static const QRegularExpression cursor(QStringLiteral(
                "role wl_pointer-cursor[^\\n]*\\n\\s*position: \\((-?\\d+), (-?\\d+)\\)"));
            const QRegularExpressionMatch m = cursor.match(r.out);
            // Within 40 pixels on both axes counts as arrived. On a 1280x720 output the middle is
            // (640, 360): a cursor at (625, 350) passes, one at (700, 360) does not.
            return m.hasMatch() && std::abs(m.captured(1).toInt() - x) < 40 &&
                   std::abs(m.captured(2).toInt() - y) < 40;
        },
        10000);
    if (!pointed) {
        why_ = QStringLiteral("weston does not follow the pointer");
        return false;
    }
    return true;
}

QString Desktop::State() const {
    QString state = display_ + (xvfb_ && xvfb_->state() == QProcess::Running
                                    ? QStringLiteral(": Xvfb running\n")
                                    : QStringLiteral(": Xvfb NOT running\n"));
    // mid(1) drops the colon, so display ":140" leads to xvfb-140.log. Without a log the text is
    // just the state line.
    QFile log(dir_.filePath(QStringLiteral("xvfb-%1.log").arg(display_.mid(1))));
    if (log.open(QIODevice::ReadOnly)) state += QString::fromUtf8(log.readAll());
    return state;
}

void Desktop::Stop() {
    // Clients end before what they depend on: helper windows, the shell, the bus and last the X
    // server. Pointers are reset and a null one is passed over, so a second call does nothing.
    // display_ is kept, so State() can still name the display and find its log.
    for (auto& helper : helpers_) EndProcess(helper.get());
    helpers_.clear();
    EndProcess(shell_process_.get());
    shell_process_.reset();
    EndProcess(bus_.get());
    bus_.reset();
    bus_address_.clear();
    EndProcess(xvfb_.get());
    xvfb_.reset();
    wayland_.clear();
}

QProcessEnvironment Desktop::Environment() const {
    // The environment for programs that live in the session: window managers, the program under
    // test, weston-debug. It starts from this process's own and then replaces or removes what
    // would lead to the session the tests were started from.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    // The test process may carry "offscreen" here, which its main function sets; a program that
    // inherited it would show no window on the display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("XAUTHORITY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run_);
    if (shell_ == Shell::Weston) {
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland_);
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    } else {
        // A program that inherited this could open its windows on another Wayland session instead
        // of this X display.
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    }
    if (!bus_address_.isEmpty()) {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_address_);
        // No accessibility bus is started on the session bus: it would outlive the desktop.
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    } else {
        // Without a bus of its own the session must not inherit an address, or the program would
        // talk to the bus of the surrounding one.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    }
    return env;
}

QProcessEnvironment Desktop::ToolEnvironment() const {
    // The environment for X tools such as xdotool, xprop and xrandr, which speak to the X server
    // even when the shell is weston. Tools that connect to weston need Environment() instead.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XAUTHORITY"));
    return env;
}

ToolResult Desktop::XDoTool(const QStringList& args, int timeoutMs) const {
    return RunTool(QStringLiteral("xdotool"), args, ToolEnvironment(), timeoutMs);
}

// The scene graph lists every layer from the top down, and in each its views from the top down:
//   Layer 2 (pos 0xb0000000):
//       View 0 (role xdg_toplevel, PID 12, surface ID 16, top-level window 'T' of app, 0x..):
//           position: (926, 597) -> (1247, 714)
//           [opaque: (929, 627) -> (1244, 711)]
QList<Desktop::Surface> Desktop::Surfaces() const {
    // Reads the scene graph line by line, keeping two things between lines: whether the current
    // layer is the full-screen one, and which surface the indented lines belong to. The list keeps
    // the graph's order, topmost first. Under other shells it is empty.
    QList<Surface> list;
    if (shell_ != Shell::Weston) return list;
    const ToolResult r = RunTool(QStringLiteral("weston-debug"), {QStringLiteral("scene-graph")},
                                 Environment(), 5000);
    static const QRegularExpression layerLine(
        QStringLiteral("^Layer \\d+ \\(pos 0x([0-9a-f]+)\\)"));
    // Captures the role, the process id, the surface number and the title. The title group is
    // optional, so a view without one still matches and gets an empty title. It is also greedy, so
    // a title may contain quotes itself.
    static const QRegularExpression viewLine(
        QStringLiteral("^\\s+View \\d+ \\(role (xdg_toplevel|xdg_popup), PID (\\d+), surface ID "
                       "(\\d+), (?:top-level window '(.*)' of )?"));
    static const QRegularExpression rectLine(
        QStringLiteral("\\((-?\\d+), (-?\\d+)\\) -> \\((-?\\d+), (-?\\d+)\\)"));
    auto rectOf = [](const QRegularExpressionMatch& m) {
        // The graph's second corner lies just outside the rectangle, while QRect's lies inside,
        // hence the - 1. (926, 597) -> (1247, 714) becomes 321 wide and 117 high.
        return QRect(QPoint(m.captured(1).toInt(), m.captured(2).toInt()),
                     QPoint(m.captured(3).toInt() - 1, m.captured(4).toInt() - 1));
    };
    bool fullScreenLayer = false;
    // Points into list. An append may move the elements, so the pointer is set anew right after
    // each one.
    Surface* current = nullptr;
    for (const QString& line : r.out.split(QLatin1Char('\n'))) {
        if (const auto m = layerLine.match(line); m.hasMatch()) {
            // The desktop shell's full-screen layer.
            fullScreenLayer = m.captured(1) == QLatin1String("b0000000");
            // A new layer ends the view before it, so lines that follow the heading are not
            // credited to the old surface.
            current = nullptr;
            continue;
        }
        if (const auto m = viewLine.match(line); m.hasMatch()) {
            // Surface numbers are each client's own: the process id makes them unique.
            list.append({QStringLiteral("wl:%1:%2").arg(m.captured(2), m.captured(3)),
                         m.captured(4),
                         {},
                         {},
                         false,
                         fullScreenLayer,
                         m.captured(1) == QLatin1String("xdg_popup")});
            current = &list.last();
            continue;
        }
        // Views of other roles, such as the cursor, are not collected. Forgetting the current
        // surface keeps their position lines from overwriting it.
        if (line.trimmed().startsWith(QStringLiteral("View "))) {
            current = nullptr;
            continue;
        }
        if (!current) continue;
        const QString t = line.trimmed();
        if (t.startsWith(QStringLiteral("position:"))) {
            if (const auto m = rectLine.match(t); m.hasMatch()) current->whole = rectOf(m);
        } else if (t.startsWith(QStringLiteral("[opaque:"))) {
            if (const auto m = rectLine.match(t); m.hasMatch()) current->opaque = rectOf(m);
        } else if (t == QLatin1String("[fully opaque]")) {
            // No rectangle comes with this line, so opaque stays empty and WindowGeometry falls
            // back to the whole surface.
            current->fullyOpaque = true;
        }
    }
    return list;
}

bool Desktop::MovePointer(int x, int y) const {
    // The coordinates are those of the X screen, not of a window. Under weston the answer to a
    // scene-graph request is awaited as well, so a click sent next lands at the new place.
    if (!XDoTool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x),
                  QString::number(y)})
             .ok())
        return false;
    // weston answers a request made after the move once it has taken the move.
    return shell_ != Shell::Weston || RunTool(QStringLiteral("weston-debug"),
                                              {QStringLiteral("scene-graph")}, Environment(), 5000)
                                          .ok();
}

bool Desktop::PointerShown() const {
    // The cursor is looked up in weston's scene only; under the other shells the answer is false
    // whatever the screen shows.
    if (shell_ != Shell::Weston) return false;
    const ToolResult r = RunTool(QStringLiteral("weston-debug"), {QStringLiteral("scene-graph")},
                                 Environment(), 5000);
    return r.out.contains(QStringLiteral("role wl_pointer-cursor"));
}

QStringList Desktop::Popups() const {
    QStringList ids;
    for (const Surface& s : Surfaces())
        if (s.popup) ids << s.id;
    return ids;
}

std::optional<Desktop::Surface> Desktop::FindSurface(const QString& id) const {
    // Takes a new scene graph at each call, so the answer shows the surface as it is now, or
    // nothing once it has closed.
    for (const Surface& s : Surfaces())
        if (s.id == id) return s;
    return std::nullopt;
}

// The ids are "wl:process:surface" under weston and decimal X window numbers elsewhere, and the
// other methods take them as they come. The pattern may match anywhere in the title unless
// anchored, and it is read by Qt in one case and by xdotool in the other, so it should keep to
// syntax both understand.
QStringList Desktop::FindWindows(const QString& nameRegex) const {
    if (shell_ == Shell::Weston) {
        QStringList ids;
        const QRegularExpression name(nameRegex);
        for (const Surface& s : Surfaces())
            if (!s.popup && name.match(s.title).hasMatch()) ids << s.id;
        return ids;
    }
    const ToolResult r = XDoTool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--name"), nameRegex});
    return r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString Desktop::WaitForWindow(const QString& nameRegex, int timeoutMs) const {
    // Holds the first id of the first search that finds something; under weston that is the
    // topmost match. It stays empty when the time runs out.
    QString found;
    WaitFor(
        [&] {
            const QStringList ids = FindWindows(nameRegex);
            if (!ids.isEmpty()) found = ids.first();
            return !found.isEmpty();
        },
        timeoutMs);
    return found;
}

bool Desktop::WaitWindowGone(const QString& nameRegex, int timeoutMs) const {
    return WaitFor([&] { return FindWindows(nameRegex).isEmpty(); }, timeoutMs);
}

// Under weston the graph does not say what is a dialog, so the result is all popups, whatever the
// pattern, and the matching windows other than besides. Under X the window type decides, and
// besides plays no part.
QStringList Desktop::FindDialogs(const QString& nameRegex, const QString& besides) const {
    QStringList dialogs;
    if (shell_ == Shell::Weston) dialogs = Popups();
    for (const QString& id : FindWindows(nameRegex)) {
        if (shell_ == Shell::Weston) {
            if (id != besides) dialogs << id;
            continue;
        }
        const ToolResult r =
            RunTool(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")},
                    ToolEnvironment(), 5000);
        if (r.out.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG"))) dialogs << id;
    }
    return dialogs;
}

bool Desktop::Key(const QString& window, const QStringList& keys) const {
    // Under weston window is not used: its output window holds the X keyboard since StartWeston,
    // and weston passes the keys to the surface it has in focus.
    if (shell_ == Shell::Weston) {
        for (const QString& k : keys)
            if (!XDoTool({QStringLiteral("key"), k}).ok()) return false;
        return true;
    }
    // Waits until the window has the focus, or the first keys could go to another one. The keys
    // are then sent one call at a time, and the first failure ends the row.
    if (!XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}).ok())
        return false;
    for (const QString& k : keys)
        if (!XDoTool({QStringLiteral("key"), k}).ok()) return false;
    return true;
}

// Takes the same two ways as Key. The text is passed as a single argument, and the delay leaves 20
// ms between keystrokes.
bool Desktop::Type(const QString& window, const QString& text) const {
    if (shell_ == Shell::Weston)
        return XDoTool(
                   {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text})
            .ok();
    return XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}).ok() &&
           XDoTool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text})
               .ok();
}

// The coordinates count from the window's own corner. Under weston they are added to its place: a
// window at (929, 627) clicked at (10, 20) gets the pointer at (939, 647). Under X, xdotool does
// the sum.
bool Desktop::Click(const QString& window, int x, int y) const {
    if (shell_ == Shell::Weston) {
        // weston's output window lies at the X screen's origin.
        const Geometry g = WindowGeometry(window);
        if (!g.valid) return false;
        // weston takes the pointer's move from its X window's events; the click waits until it
        // has the move, or it would land where the pointer was.
        return MovePointer(g.x + x, g.y + y) &&
               XDoTool({QStringLiteral("click"), QStringLiteral("1")}).ok();
    }
    // Move and click are one xdotool call, so they are sent in this order over one connection.
    return XDoTool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                    QString::number(x), QString::number(y), QStringLiteral("click"),
                    QStringLiteral("1")})
        .ok();
}

QString Desktop::WindowName(const QString& window) const {
    if (shell_ == Shell::Weston) {
        const std::optional<Surface> s = FindSurface(window);
        return s ? s->title : QString();
    }
    const ToolResult r = XDoTool({QStringLiteral("getwindowname"), window});
    // A window that has gone and one without a title both give an empty string.
    return r.ok() ? r.out.trimmed() : QString();
}

Desktop::Geometry Desktop::WindowGeometry(const QString& window) const {
    if (shell_ == Shell::Weston) {
        Geometry g;
        const std::optional<Surface> s = FindSurface(window);
        if (!s) return g;
        // A window with a frame of its own (drawn by the program) is opaque inside the frame
        // only; a frameless one is opaque all over, or clear where it shows what lies beneath.
        const QRect client = s->opaque.isEmpty() ? s->whole : s->opaque;
        // For the surface sketched above Surfaces, the opaque part (929, 627) -> (1244, 711) is
        // taken: 315x84 at (929, 627), without the frame. Click and Grab measure from this corner.
        g = {client.x(), client.y(), client.width(), client.height(), !client.isEmpty()};
        return g;
    }
    const ToolResult r =
        XDoTool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    Geometry g;
    if (!r.ok()) return g;
    // The tool prints lines such as WIDTH=640. Keys other than the four below are passed over.
    for (const QString& line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const int value = line.section(QLatin1Char('='), 1).toInt();
        if (key == QLatin1String("X")) g.x = value;
        if (key == QLatin1String("Y")) g.y = value;
        if (key == QLatin1String("WIDTH")) g.width = value;
        if (key == QLatin1String("HEIGHT")) g.height = value;
    }
    // A size of zero in either direction, or one that was not printed, leaves the geometry
    // invalid.
    g.valid = g.width > 0 && g.height > 0;
    return g;
}

bool Desktop::IsFullScreen(const QString& window) const {
    if (shell_ == Shell::Weston) {
        const std::optional<Surface> s = FindSurface(window);
        // weston is asked by layer, since its shell keeps full-screen windows in one of their own;
        // a window not found is not full screen. Under X the window's state property tells.
        return s && s->fullScreenLayer;
    }
    const ToolResult r = RunTool(QStringLiteral("xprop"),
                                 {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")},
                                 ToolEnvironment(), 5000);
    return r.out.contains(QStringLiteral("_NET_WM_STATE_FULLSCREEN"));
}

// Returns the ids from the topmost window down under all shells. The Wayland list includes popups.
QStringList Desktop::Stacking() const {
    QStringList ids;
    if (shell_ == Shell::Weston) {
        for (const Surface& s : Surfaces()) ids << s.id;
        return ids;
    }
    // _NET_CLIENT_LIST_STACKING lists bottom to top.
    const ToolResult r =
        RunTool(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")},
                ToolEnvironment(), 5000);
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-f]+"));
    // Prepending turns the bottom-to-top list round. The hexadecimal ids become decimal to compare
    // equal with those of xdotool: 0x1e00007 becomes 31457287.
    for (auto it = hex.globalMatch(r.out); it.hasNext();)
        ids.prepend(QString::number(it.next().captured(0).toULongLong(nullptr, 16)));
    return ids;
}

bool Desktop::StartOnTopWindow(const QString& title, const QRect& place) {
    auto helper = std::make_unique<QProcess>();
    helper->setProcessEnvironment(Environment());
    helper->setProcessChannelMode(QProcess::MergedChannels);
    helper->setStandardOutputFile(dir_.filePath(QStringLiteral("ontop.log")));
    // The macro holds the helper program to run; it gets the title and then x, y, width and
    // height.
    helper->start(QStringLiteral(LUMITONE_E2E_ONTOP),
                  {title, QString::number(place.x()), QString::number(place.y()),
                   QString::number(place.width()), QString::number(place.height())});
    if (!helper->waitForStarted(5000)) {
        why_ = QStringLiteral("the on-top window did not start: ") + helper->errorString();
        return false;
    }
    // Handed over before the wait, so Stop ends the helper even if its window never appears.
    helpers_.push_back(std::move(helper));
    // Escaped and anchored, so a title like "a.b (1)" is matched as plain text and in full.
    return !WaitForWindow(QStringLiteral("^") + QRegularExpression::escape(title) +
                              QStringLiteral("$"),
                          10000)
                .isEmpty();
}

// Returns the pixels of a window or, for "root", of the whole screen; a null image means failure.
// Under weston the X server knows one window only, so a surface is cut out of a picture of the
// whole output. "weston-root" is the internal name that stops the recursion and stands for the X
// root window.
QImage Desktop::Grab(const QString& window) const {
    if (shell_ == Shell::Weston && window != QLatin1String("weston-root")) {
        // The surfaces' pixels are in weston's output window, which fills the X screen.
        if (window == QLatin1String("root")) return Grab(QStringLiteral("weston-root"));
        const Geometry g = WindowGeometry(window);
        if (!g.valid) return {};
        const QImage screen = Grab(QStringLiteral("weston-root"));
        // The cut comes from the finished screen, so whatever lies over the window is in the
        // picture too.
        return screen.isNull() ? screen : screen.copy(g.rect());
    }
    QProcess p;
    p.setProcessEnvironment(ToolEnvironment());
    p.start(QStringLiteral("/usr/bin/import"),
            {QStringLiteral("-display"), display_, QStringLiteral("-window"),
             window == QLatin1String("weston-root") ? QStringLiteral("root") : window,
             QStringLiteral("png:-")});
    if (!p.waitForStarted(5000)) return {};
    QByteArray png;
    WaitFor(
        [&] {
            // The picture is collected while import is still writing it, and the end of the
            // process ends the wait.
            png += p.readAllStandardOutput();
            return p.state() == QProcess::NotRunning;
        },
        15000);
    if (p.state() != QProcess::NotRunning) {
        // Ended here, within a bounded time, before p is destroyed.
        EndProcess(&p);
        return {};
    }
    // Takes what arrived between the last read and the end of the process; without it the PNG
    // could lack its tail.
    png += p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    QImage image;
    image.loadFromData(png, "PNG");
    // One fixed 32-bit format, because LitPixels reads the rows as QRgb. Data that could not be
    // decoded stays a null image.
    return image.convertToFormat(QImage::Format_RGB32);
}

// ---- Program ---------------------------------------------------------------------------------

Program::Program(const Desktop& desktop) : desktop_(desktop) {}

Program::~Program() {
    // The program does not outlive its object, so a test that fails early leaves none behind.
    Kill();
}

bool Program::Start(const QString& path, const QStringList& args) {
    // One object runs one program at a time; the former one is ended first.
    Kill();
    QProcessEnvironment env = desktop_.Environment();
    // The folder belongs to this object and is not emptied here, so settings written in one run
    // are found by the next Start of the same object, while the user's own files stay out of reach
    // of these variables.
    const QString home = dir_.filePath(QStringLiteral("home"));
    for (const char* sub : {"", "/.config", "/.local/share", "/.cache"})
        QDir().mkpath(home + QLatin1String(sub));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    // The language of the machine must not decide what the program shows. These are removed first,
    // so that the assignments in locale_, such as "LANG=de_DE.UTF-8", stand alone.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        env.remove(QLatin1String(name));
    // Splits at the first equals sign; any further ones remain part of the value.
    for (const QString& assignment : locale_)
        env.insert(assignment.section(QLatin1Char('='), 0, 0),
                   assignment.section(QLatin1Char('='), 1));
    process_ = std::make_unique<QProcess>();
    process_->setProcessEnvironment(env);
    process_->setWorkingDirectory(folder_.isEmpty() ? dir_.path() : folder_);
    process_->start(path, args);
    // The text kept from the former run is dropped, so Output() and Errors() tell about this run.
    output_.clear();
    errors_.clear();
    return process_->waitForStarted(5000);
}

bool Program::WaitExit(int timeoutMs) {
    // A program that was never started counts as ended.
    if (!process_) return true;
    return WaitFor([&] { return process_->state() == QProcess::NotRunning; }, timeoutMs);
}

void Program::Kill() {
    if (!process_) return;
    // The program gets no chance to close down or save. The process object is kept, so output
    // already received can still be read; ExitCode() then gives -1, as after a crash.
    if (process_->state() != QProcess::NotRunning) {
        process_->kill(); // SIGKILL to its own process id
        process_->waitForFinished(5000);
    }
}

bool Program::Running() const {
    return process_ && process_->state() != QProcess::NotRunning;
}

qint64 Program::Pid() const {
    return process_ ? process_->processId() : 0;
}

int Program::ExitCode() const {
    // No process, one still running and one that crashed or was killed all give -1, so a real exit
    // code is seen only after a normal end.
    if (!process_ || process_->state() != QProcess::NotRunning ||
        process_->exitStatus() != QProcess::NormalExit)
        return -1;
    return process_->exitCode();
}

// QProcess hands out its data once, so each read is added to the kept text, and callers can ask
// repeatedly and get everything so far. Within one read the standard output comes before the
// errors, so the order between the two channels is not exact.
void Program::ReadOutput() {
    if (!process_) return;
    const QString out = QString::fromUtf8(process_->readAllStandardOutput());
    const QString err = QString::fromUtf8(process_->readAllStandardError());
    output_ += out + err;
    errors_ += err;
}

QString Program::Output() {
    ReadOutput();
    return output_;
}

QString Program::Errors() {
    ReadOutput();
    return errors_;
}

// ---- pixels ----------------------------------------------------------------------------------

qint64 LitPixels(const QImage& image) {
    // Counts the pixels that are not pure black. The mask leaves out the top byte, which is not
    // colour. The rows are read as 32-bit values, so the image must have such a format, as Grab's
    // have.
    qint64 n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] & 0xFFFFFF) != 0) ++n;
    }
    return n;
}

qint64 DifferentPixels(const QImage& a, const QImage& b) {
    // -1 tells images of different size from equal ones, which give 0.
    if (a.size() != b.size()) return -1;
    // Both are brought to one format, so the rows can be compared as 32-bit values. There is no
    // tolerance: a difference of one step in one colour counts the pixel.
    const QImage ca = a.convertToFormat(QImage::Format_RGB32);
    const QImage cb = b.convertToFormat(QImage::Format_RGB32);
    qint64 n = 0;
    for (int y = 0; y < ca.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(ca.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(cb.constScanLine(y));
        for (int x = 0; x < ca.width(); ++x)
            if ((ra[x] & 0xFFFFFF) != (rb[x] & 0xFFFFFF)) ++n;
    }
    return n;
}

} // namespace e2e
