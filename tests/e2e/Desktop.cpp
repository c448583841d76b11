#include "tests/e2e/Desktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>

#include <csignal>

namespace e2e {

namespace {

// Ends a process by its id: SIGTERM, a bounded wait, then SIGKILL.
void EndProcess(QProcess* p) {
    if (!p || p->state() == QProcess::NotRunning) return;
    p->terminate();
    if (!p->waitForFinished(3000)) {
        p->kill();
        p->waitForFinished(3000);
    }
}

std::pair<int, int> DisplayRange() {
    const QString spec = qEnvironmentVariable("LUMITONE_E2E_DISPLAYS");
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(\\d+)-(\\d+)$")).match(spec);
    if (m.hasMatch()) return {m.captured(1).toInt(), m.captured(2).toInt()};
    return {140, 199};
}

} // namespace

ToolResult RunTool(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                   int timeoutMs) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    ToolResult r;
    if (!p.waitForStarted(5000)) {
        r.err = p.errorString();
        return r;
    }
    // The tool's end is waited for while this thread's events keep running.
    const bool done = WaitFor([&] { return p.state() == QProcess::NotRunning; }, timeoutMs);
    if (!done) {
        EndProcess(&p);
        r.err = QStringLiteral("timed out: ") + program + QLatin1Char(' ') + args.join(' ');
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

bool WaitFor(const std::function<bool()>& cond, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        if (deadline.hasExpired()) return cond();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// ---- Desktop ---------------------------------------------------------------------------------

Desktop::Desktop() = default;

Desktop::~Desktop() {
    Stop();
}

bool Desktop::Start(int width, int height) {
    Stop();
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
            why_ = QStringLiteral("Xvfb did not start: ") + xvfb->errorString();
            return false;
        }
        display_ = QStringLiteral(":%1").arg(n);
        QProcessEnvironment env = Environment();
        const bool up = WaitFor(
            [&] {
                if (xvfb->state() != QProcess::Running) return true;
                return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
                       RunTool(QStringLiteral("xdpyinfo"), {}, env, 3000).ok();
            },
            10000);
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

QString Desktop::State() const {
    QString state = display_ + (xvfb_ && xvfb_->state() == QProcess::Running
                                    ? QStringLiteral(": Xvfb running\n")
                                    : QStringLiteral(": Xvfb NOT running\n"));
    QFile log(dir_.filePath(QStringLiteral("xvfb-%1.log").arg(display_.mid(1))));
    if (log.open(QIODevice::ReadOnly)) state += QString::fromUtf8(log.readAll());
    return state;
}

void Desktop::Stop() {
    EndProcess(xvfb_.get());
    xvfb_.reset();
}

QProcessEnvironment Desktop::Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XAUTHORITY"));
    return env;
}

ToolResult Desktop::XDoTool(const QStringList& args, int timeoutMs) const {
    return RunTool(QStringLiteral("xdotool"), args, Environment(), timeoutMs);
}

QStringList Desktop::FindWindows(const QString& nameRegex) const {
    const ToolResult r = XDoTool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--name"), nameRegex});
    return r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString Desktop::WaitForWindow(const QString& nameRegex, int timeoutMs) const {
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

QStringList Desktop::FindDialogs(const QString& nameRegex) const {
    QStringList dialogs;
    for (const QString& id : FindWindows(nameRegex)) {
        const ToolResult r =
            RunTool(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")},
                    Environment(), 5000);
        if (r.out.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG"))) dialogs << id;
    }
    return dialogs;
}

bool Desktop::Key(const QString& window, const QStringList& keys) const {
    if (!XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}).ok())
        return false;
    for (const QString& k : keys)
        if (!XDoTool({QStringLiteral("key"), k}).ok()) return false;
    return true;
}

bool Desktop::Type(const QString& window, const QString& text) const {
    return XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}).ok() &&
           XDoTool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text})
               .ok();
}

bool Desktop::Click(const QString& window, int x, int y) const {
    return XDoTool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                    QString::number(x), QString::number(y), QStringLiteral("click"),
                    QStringLiteral("1")})
        .ok();
}

QString Desktop::WindowName(const QString& window) const {
    const ToolResult r = XDoTool({QStringLiteral("getwindowname"), window});
    return r.ok() ? r.out.trimmed() : QString();
}

Desktop::Geometry Desktop::WindowGeometry(const QString& window) const {
    const ToolResult r =
        XDoTool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    Geometry g;
    if (!r.ok()) return g;
    for (const QString& line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const int value = line.section(QLatin1Char('='), 1).toInt();
        if (key == QLatin1String("X")) g.x = value;
        if (key == QLatin1String("Y")) g.y = value;
        if (key == QLatin1String("WIDTH")) g.width = value;
        if (key == QLatin1String("HEIGHT")) g.height = value;
    }
    g.valid = g.width > 0 && g.height > 0;
    return g;
}

QImage Desktop::Grab(const QString& window) const {
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.start(QStringLiteral("/usr/bin/import"),
            {QStringLiteral("-display"), display_, QStringLiteral("-window"), window,
             QStringLiteral("png:-")});
    if (!p.waitForStarted(5000)) return {};
    QByteArray png;
    WaitFor(
        [&] {
            png += p.readAllStandardOutput();
            return p.state() == QProcess::NotRunning;
        },
        15000);
    if (p.state() != QProcess::NotRunning) {
        EndProcess(&p);
        return {};
    }
    png += p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    QImage image;
    image.loadFromData(png, "PNG");
    return image.convertToFormat(QImage::Format_RGB32);
}

// ---- Program ---------------------------------------------------------------------------------

Program::Program(const Desktop& desktop) : desktop_(desktop) {}

Program::~Program() {
    Kill();
}

bool Program::Start(const QString& path, const QStringList& args) {
    Kill();
    QProcessEnvironment env = desktop_.Environment();
    const QString home = dir_.filePath(QStringLiteral("home"));
    for (const char* sub : {"", "/.config", "/.local/share", "/.cache"})
        QDir().mkpath(home + QLatin1String(sub));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        env.remove(QLatin1String(name));
    for (const QString& assignment : locale_)
        env.insert(assignment.section(QLatin1Char('='), 0, 0),
                   assignment.section(QLatin1Char('='), 1));
    process_ = std::make_unique<QProcess>();
    process_->setProcessEnvironment(env);
    process_->setWorkingDirectory(dir_.path());
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->start(path, args);
    return process_->waitForStarted(5000);
}

bool Program::WaitExit(int timeoutMs) {
    if (!process_) return true;
    return WaitFor([&] { return process_->state() == QProcess::NotRunning; }, timeoutMs);
}

void Program::Kill() {
    if (!process_) return;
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
    if (!process_ || process_->state() != QProcess::NotRunning ||
        process_->exitStatus() != QProcess::NormalExit)
        return -1;
    return process_->exitCode();
}

QString Program::Output() {
    if (process_) output_ += QString::fromUtf8(process_->readAll());
    return output_;
}

// ---- pixels ----------------------------------------------------------------------------------

qint64 LitPixels(const QImage& image) {
    qint64 n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] & 0xFFFFFF) != 0) ++n;
    }
    return n;
}

qint64 DifferentPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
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
