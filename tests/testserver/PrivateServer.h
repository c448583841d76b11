// A private sound server for tests, benchmarks and tools, reached through PULSE_SERVER: either
// a PulseAudio daemon, or PipeWire with its session manager and its PulseAudio-protocol server
// (pipewire, wireplumber, pipewire-pulse) on a private session bus of its own. Each start gets
// a fresh runtime folder inside a temporary folder; a null sink is the default sink and its
// monitor the default source. Every process is started and stopped by its process id; waits
// pump events until the server answers, never sleep. User-interface thread only.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <vector>

enum class SoundServer { PulseAudio, PipeWire };

// "PulseAudio" or "PipeWire".
const char* SoundServerName(SoundServer kind);
// The kind named (case-insensitively) "pulseaudio" or "pipewire"; false for any other name.
bool ParseSoundServer(const QString& name, SoundServer* kind);

class PrivateServer {
public:
    explicit PrivateServer(SoundServer kind = SoundServer::PulseAudio);
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // Starts the server and points this process's clients at it; false (with why()) on failure.
    bool Start();
    // Sends signal to the process that serves the clients (pulseaudio, pipewire-pulse) and
    // waits for it to end, then ends the processes it relies on; SIGKILL for any that stays.
    void Stop(int signal = SIGTERM);
    // Freezes or thaws the process that serves the clients (SIGSTOP / SIGCONT): it keeps its
    // socket but stops answering.
    void Freeze(bool frozen);
    bool Running() const;
    qint64 Pid() const; // of the process that serves the clients
    SoundServer Kind() const { return kind_; }
    QString why() const { return why_; }
    QString Socket() const;
    QString Folder() const { return dir_.path(); }

    struct Result {
        int exitCode = -1;
        QString out;
    };
    // Runs pactl against the server.
    Result Pactl(const QStringList& args, int timeoutMs = 5000) const;
    // Adds a source of the server's own (not a monitor) with one channel, named name.
    bool AddSource(const QString& name) const;
    // Plays a WAV file into the null sink; the process runs until the file ends.
    std::unique_ptr<QProcess> Play(const QString& wavPath) const;

    static constexpr const char* kSink = "lumitone_null";

private:
    bool StartPulseAudio(const QProcessEnvironment& env);
    bool StartPipeWire(QProcessEnvironment env);
    // Starts program with args and env, its output in <log>.log; nullptr (with why_) on failure.
    std::unique_ptr<QProcess> Launch(const QString& program, const QStringList& args,
                                     const QProcessEnvironment& env, const QString& log);
    // Pumps events until path exists or the process ends; false (with why_) when it did not
    // appear within timeoutMs.
    bool WaitForFile(const QString& path, const QProcess& process, int timeoutMs);
    // Pumps events until the server answers pactl and its default source is the null sink's
    // monitor; false (with why_) otherwise.
    bool WaitUntilAnswering();
    QString Logs() const;
    static void End(std::unique_ptr<QProcess>& process, int signal);

    const SoundServer kind_;
    QTemporaryDir dir_;
    int starts_ = 0;
    QString run_;                                  // this start's runtime folder
    std::unique_ptr<QProcess> daemon_;             // serves the clients
    std::vector<std::unique_ptr<QProcess>> under_; // what it relies on, in starting order
    QString why_;
};
