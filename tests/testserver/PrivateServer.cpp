#include "tests/testserver/PrivateServer.h"

#include "tests/common/TestSupport.h"

#include <QDataStream>
#include <QFile>
#include <QTextStream>

#include <csignal>

PrivateServer::PrivateServer() {
    dir_.setAutoRemove(true);
}

PrivateServer::~PrivateServer() {
    Stop();
}

QString PrivateServer::Socket() const {
    return dir_.filePath(QStringLiteral("run/native"));
}

bool PrivateServer::Start() {
    Stop();
    const QString run = dir_.filePath(QStringLiteral("run"));
    const QString home = dir_.filePath(QStringLiteral("home"));
    QDir().mkpath(run);
    QDir().mkpath(home);
    const QString script = dir_.filePath(QStringLiteral("server.pa"));
    {
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            why_ = QStringLiteral("cannot write ") + script;
            return false;
        }
        QTextStream s(&f);
        s << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << Socket() << "\n"
          << "load-module module-null-sink sink_name=" << kSink
          << " rate=44100 sink_properties=device.description=Lumitone_Null\n"
          << "set-default-sink " << kSink << "\n"
          << "set-default-source " << kSink << ".monitor\n";
    }
    // The clients of this process (and pactl, paplay) find the server through these.
    qputenv("XDG_RUNTIME_DIR", run.toUtf8());
    qputenv("PULSE_RUNTIME_PATH", run.toUtf8());
    qputenv("PULSE_STATE_PATH", home.toUtf8());
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + Socket()).toUtf8());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    daemon_ = std::make_unique<QProcess>();
    daemon_->setProcessEnvironment(env);
    daemon_->setProcessChannelMode(QProcess::MergedChannels);
    daemon_->setStandardOutputFile(dir_.filePath(QStringLiteral("server.log")));
    // --system=no and --disallow-exit let it run as root (as on the test machine) too.
    daemon_->start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                    QStringLiteral("--system=no"), QStringLiteral("--disallow-exit"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("--disable-shm=yes"), QStringLiteral("-F"), script});
    if (!daemon_->waitForStarted(5000)) {
        why_ = QStringLiteral("pulseaudio did not start: ") + daemon_->errorString();
        daemon_.reset();
        return false;
    }
    const bool up = testsupport::PumpUntil(
        [&] {
            if (daemon_->state() != QProcess::Running) return true;
            return QFile::exists(Socket()) && Pactl({QStringLiteral("info")}, 2000).exitCode == 0;
        },
        15000);
    if (!up || daemon_->state() != QProcess::Running) {
        QFile log(dir_.filePath(QStringLiteral("server.log")));
        log.open(QIODevice::ReadOnly);
        why_ = QStringLiteral("the server did not answer: ") + QString::fromUtf8(log.readAll());
        Stop(SIGKILL);
        return false;
    }
    return true;
}

void PrivateServer::Stop(int signal) {
    if (!daemon_) return;
    if (daemon_->state() == QProcess::Running) {
        const qint64 pid = daemon_->processId();
        ::kill(static_cast<pid_t>(pid), SIGCONT);
        ::kill(static_cast<pid_t>(pid), signal);
        if (!daemon_->waitForFinished(5000)) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
            daemon_->waitForFinished(5000);
        }
    }
    daemon_.reset();
}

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
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    Result r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    return r;
}

std::unique_ptr<QProcess> PrivateServer::Play(const QString& wavPath) const {
    auto p = std::make_unique<QProcess>();
    p->start(QStringLiteral("paplay"), {QStringLiteral("--device=") + kSink, wavPath});
    p->waitForStarted(5000);
    return p;
}

bool WriteSquareWav(const QString& path, int amplitude, int period, double seconds) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const auto frames = static_cast<quint32>(seconds * 44100);
    QDataStream s(&f);
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData("RIFF", 4);
    s << quint32(36 + frames * 2);
    s.writeRawData("WAVEfmt ", 8);
    s << quint32(16) << quint16(1) << quint16(1) << quint32(44100) << quint32(88200) << quint16(2)
      << quint16(16);
    s.writeRawData("data", 4);
    s << quint32(frames * 2);
    for (quint32 i = 0; i < frames; ++i)
        s << qint16((static_cast<int>(i) % period) < period / 2 ? amplitude : -amplitude);
    return s.status() == QDataStream::Ok;
}
