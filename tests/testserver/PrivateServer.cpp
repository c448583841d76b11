/*
 * Runs a sound server as child processes inside a temporary folder and steers it with signals and
 * pactl. Start ends any earlier run, sets the environment, launches the daemons of the chosen kind
 * and polls until the expected default source is reported. A step that fails leaves its reason in
 * why_, and Start then kills the server. The process serving the clients sits in daemon_, its
 * helpers in under_. Start changes environment variables of the whole process, so new clients are
 * pointed at whichever server was started last.
 */
#include "tests/testserver/PrivateServer.h"

#include "tests/common/TestSupport.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <csignal>

namespace {

// A limit for each wait, not for the whole start: a PipeWire start passes six such waits one after
// another.
constexpr int kStartMs = 15000;

// No value may contain a space: the text goes unquoted into the PulseAudio script, and
// StartPipeWire splits it at spaces into pactl arguments.
QString NullSinkArgs() {
    return QStringLiteral(
               "sink_name=%1 rate=44100 sink_properties=device.description=Lumitone_Null")
        .arg(QLatin1String(PrivateServer::kSink));
}

} // namespace

const char* SoundServerName(SoundServer kind) {
    return kind == SoundServer::PipeWire ? "PipeWire" : "PulseAudio";
}

bool ParseSoundServer(const QString& name, SoundServer* kind) {
    for (SoundServer k : {SoundServer::PulseAudio, SoundServer::PipeWire}) {
        if (name.compare(QLatin1String(SoundServerName(k)), Qt::CaseInsensitive) == 0) {
            *kind = k;
            return true;
        }
    }
    return false;
}

PrivateServer::PrivateServer(SoundServer kind) : kind_(kind) {
    dir_.setAutoRemove(true);
}

// Stops the processes while their folder still exists; dir_ deletes it afterwards, logs and
// sockets included.
PrivateServer::~PrivateServer() {
    Stop();
}

// pipewire-pulse picks its path below XDG_RUNTIME_DIR itself, while PulseAudio is told this one in
// its script. The result is built from run_, so it is meaningful only after a Start.
QString PrivateServer::Socket() const {
    return kind_ == SoundServer::PipeWire ? run_ + QStringLiteral("/pulse/native")
                                          : run_ + QStringLiteral("/native");
}

bool PrivateServer::Start() {
    Stop();
    why_.clear();
    // A fresh runtime folder each time: nothing a killed server left behind is in the way.
    run_ = dir_.filePath(QStringLiteral("run-%1").arg(++starts_));
    // Unlike the runtime folder, home is shared by all starts of this object, so state saved
    // during one start is there for the next.
    const QString home = dir_.filePath(QStringLiteral("home"));
    QDir().mkpath(run_);
    QDir().mkpath(home);
    QFile::setPermissions(run_,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The clients of this process (and pactl, paplay) find the server through these.
    qputenv("XDG_RUNTIME_DIR", run_.toUtf8());
    qputenv("PULSE_RUNTIME_PATH", run_.toUtf8());
    qputenv("PULSE_STATE_PATH", home.toUtf8());
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + Socket()).toUtf8());
    // Taken after the qputenv calls, so the daemons inherit the new XDG_RUNTIME_DIR; the variables
    // meant for clients are removed again below.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    // The server's own places come from the runtime folder, as on a desktop.
    for (const char* name : {"PULSE_SERVER", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH",
                             "PIPEWIRE_REMOTE", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QLatin1String(name));
    const bool up = kind_ == SoundServer::PipeWire ? StartPipeWire(env) : StartPulseAudio(env);
    if (!up || !WaitUntilAnswering()) {
        // Stop does not clear why_, so the reason survives for the caller.
        Stop(SIGKILL);
        return false;
    }
    return true;
}

bool PrivateServer::StartPulseAudio(const QProcessEnvironment& env) {
    const QString script = dir_.filePath(QStringLiteral("server.pa"));
    {
        // The file and its text stream live in this block only: leaving it flushes and closes the
        // script before the daemon reads it.
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            why_ = QStringLiteral("cannot write ") + script;
            return false;
        }
        QTextStream s(&f);
        s << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << Socket() << "\n"
          << "load-module module-null-sink " << NullSinkArgs() << "\n"
          << "set-default-sink " << kSink << "\n"
          << "set-default-source " << kSink << ".monitor\n";
    }
    // --system=no and --disallow-exit let it run as root (as on the test machine) too.
    daemon_ = Launch(QStringLiteral("pulseaudio"),
                     {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                      QStringLiteral("--system=no"), QStringLiteral("--disallow-exit"),
                      QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                      QStringLiteral("--disable-shm=yes"), QStringLiteral("-F"), script},
                     env, QStringLiteral("pulseaudio"));
    return daemon_ && WaitForFile(Socket(), *daemon_, kStartMs);
}

bool PrivateServer::StartPipeWire(QProcessEnvironment env) {
    // PipeWire and its session manager talk over a session bus: a private one, on a socket in
    // the runtime folder.
    const QString bus = run_ + QStringLiteral("/bus");
    auto dbus =
        Launch(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--nopidfile"), QStringLiteral("--address=unix:path=") + bus},
               env, QStringLiteral("dbus-daemon"));
    if (!dbus) return false;
    // Stored before the wait, so that Stop finds the process and ends it if the wait fails.
    under_.push_back(std::move(dbus));
    if (!WaitForFile(bus, *under_.back(), kStartMs)) return false;
    // env is this function's own copy; the address reaches only the processes launched from here
    // on.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + bus);
    auto pipewire = Launch(QStringLiteral("pipewire"), {}, env, QStringLiteral("pipewire"));
    if (!pipewire) return false;
    under_.push_back(std::move(pipewire));
    // This socket must exist before the session manager and pipewire-pulse start, as both connect
    // to PipeWire through it.
    if (!WaitForFile(run_ + QStringLiteral("/pipewire-0"), *under_.back(), kStartMs)) return false;
    auto manager = Launch(QStringLiteral("wireplumber"), {}, env, QStringLiteral("wireplumber"));
    if (!manager) return false;
    under_.push_back(std::move(manager));
    daemon_ = Launch(QStringLiteral("pipewire-pulse"), {}, env, QStringLiteral("pipewire-pulse"));
    if (!daemon_ || !WaitForFile(Socket(), *daemon_, kStartMs)) return false;
    // pipewire-pulse answers once its socket exists; the null sink is loaded through it.
    if (!testsupport::PumpUntil([&] { return Pactl({QStringLiteral("info")}, 2000).exitCode == 0; },
                                kStartMs)) {
        why_ = QStringLiteral("pipewire-pulse does not answer: ") + Logs();
        return false;
    }
    QStringList load{QStringLiteral("load-module"), QStringLiteral("module-null-sink")};
    load << NullSinkArgs().split(' ');
    const QString sink = QLatin1String(kSink);
    // The session manager makes the sink's nodes a moment after the module is loaded (later
    // still on a busy machine): until then they cannot be made the defaults.
    if (Pactl(load).exitCode != 0 ||
        !testsupport::PumpUntil(
            [&] {
                // Setting a default twice does no harm, so both commands are repeated until they
                // succeed in the same round.
                return Pactl({QStringLiteral("set-default-sink"), sink}).exitCode == 0 &&
                       Pactl({QStringLiteral("set-default-source"),
                              sink + QStringLiteral(".monitor")})
                               .exitCode == 0;
            },
            kStartMs)) {
        why_ = QStringLiteral("the null sink cannot be set up: ") + Logs();
        return false;
    }
    return true;
}

std::unique_ptr<QProcess> PrivateServer::Launch(const QString& program, const QStringList& args,
                                                const QProcessEnvironment& env,
                                                const QString& log) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
    // Appending keeps the output of earlier starts, since dir_ is the same for each of them.
    p->setStandardOutputFile(dir_.filePath(log + QStringLiteral(".log")), QIODevice::Append);
    p->start(program, args);
    if (!p->waitForStarted(5000)) {
        why_ = program + QStringLiteral(" did not start: ") + p->errorString();
        return nullptr;
    }
    return p;
}

bool PrivateServer::WaitForFile(const QString& path, const QProcess& process, int timeoutMs) {
    // An ended process also stops the wait, so a crash is reported at once rather than after
    // timeoutMs; the state is checked again below to tell the two cases apart.
    const bool there = testsupport::PumpUntil(
        [&] { return process.state() != QProcess::Running || QFile::exists(path); }, timeoutMs);
    if (there && process.state() == QProcess::Running) return true;
    why_ = process.program() + QStringLiteral(" made no ") + path + QStringLiteral(": ") + Logs();
    return false;
}

bool PrivateServer::WaitUntilAnswering() {
    const QString monitor = QLatin1String(kSink) + QStringLiteral(".monitor");
    const bool up = testsupport::PumpUntil(
        [&] {
            if (!Running()) return true;
            const Result r = Pactl({QStringLiteral("get-default-source")}, 2000);
            // Matching the monitor's name proves more than the exit code alone: the null sink is
            // loaded and the default is in place. trimmed() drops the newline that pactl prints.
            return r.exitCode == 0 && r.out.trimmed() == monitor;
        },
        kStartMs);
    if (up && Running()) return true;
    if (why_.isEmpty()) why_ = QStringLiteral("the server did not answer: ") + Logs();
    return false;
}

QString PrivateServer::Logs() const {
    QString out;
    for (const QString& name :
         QDir(dir_.path()).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QFile log(dir_.filePath(name));
        if (!log.open(QIODevice::ReadOnly)) continue;
        // Only the end of each log is kept: of 10000 bytes the first 6000 are dropped.
        out += QStringLiteral("\n--- ") + name + QStringLiteral("\n") +
               QString::fromUtf8(log.readAll().right(4000));
    }
    return out;
}

void PrivateServer::End(std::unique_ptr<QProcess>& process, int signal) {
    if (!process) return;
    if (process->state() == QProcess::Running) {
        // A process stopped by Freeze would leave SIGTERM pending and not end, so it is woken
        // first.
        const auto pid = static_cast<pid_t>(process->processId());
        ::kill(pid, SIGCONT);
        ::kill(pid, signal);
        // A process still there after five seconds gets SIGKILL, which it cannot ignore, so one
        // call can block for up to ten seconds.
        if (!process->waitForFinished(5000)) {
            ::kill(pid, SIGKILL);
            process->waitForFinished(5000);
        }
    }
    process.reset();
}

void PrivateServer::Stop(int signal) {
    End(daemon_, signal);
    // The signal argument is for daemon_ only: even in Stop(SIGKILL) the helpers get SIGTERM
    // first. They end last-started first, for PipeWire wireplumber, pipewire, then dbus-daemon, so
    // none loses what it relies on while running.
    while (!under_.empty()) {
        End(under_.back(), SIGTERM);
        under_.pop_back();
    }
}

// A stopped process still counts as running for QProcess, so the same check lets the thaw through.
void PrivateServer::Freeze(bool frozen) {
    if (Running()) ::kill(static_cast<pid_t>(daemon_->processId()), frozen ? SIGSTOP : SIGCONT);
}

bool PrivateServer::Running() const {
    return daemon_ && daemon_->state() == QProcess::Running;
}

qint64 PrivateServer::Pid() const {
    return daemon_ ? daemon_->processId() : 0;
}

PrivateServer::Result PrivateServer::Pactl(const QStringList& args, int timeoutMs) const {
    const testsupport::ProcessResult p =
        testsupport::RunProcess(QStringLiteral("pactl"), args, timeoutMs);
    return Result{p.exitCode, p.out};
}

bool PrivateServer::AddSource(const QString& name) const {
    // PipeWire's PulseAudio server has no null source; a null sink made a source does the same.
    const QStringList args =
        kind_ == SoundServer::PipeWire
            ? QStringList{QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                          QStringLiteral("sink_name=") + name,
                          QStringLiteral("media.class=Audio/Source/Virtual"),
                          QStringLiteral("channels=1")}
            : QStringList{QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                          QStringLiteral("source_name=") + name, QStringLiteral("channels=1")};
    if (Pactl(args).exitCode != 0) return false;
    return testsupport::PumpUntil(
        [&] {
            const Result r =
                Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
            // The short list separates its fields with tabs, so the name between two tabs matches
            // whole names only: "mic" does not match "mic2".
            return r.out.contains(QLatin1Char('\t') + name + QLatin1Char('\t'));
        },
        5000);
}

// The caller must keep the returned process until playback ends, because destroying a running
// QProcess kills it. The pointer is not null even if paplay did not start.
std::unique_ptr<QProcess> PrivateServer::Play(const QString& wavPath) const {
    auto p = std::make_unique<QProcess>();
    p->start(QStringLiteral("paplay"), {QStringLiteral("--device=") + kSink, wavPath});
    p->waitForStarted(5000);
    return p;
}
