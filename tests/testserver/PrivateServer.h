// A private sound server for tests and tools: a PulseAudio daemon in a temporary folder with a
// null sink whose monitor is the default source, reached through PULSE_SERVER. Started and
// stopped by process id; waits by pumping events until the server answers, never by sleeping.
// User-interface thread only.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class PrivateServer {
public:
    PrivateServer();
    ~PrivateServer();

    // Starts the daemon and points this process's clients at it; false (with why()) on failure.
    bool Start();
    // Sends signal to the daemon by its process id and waits for it to end (SIGTERM, SIGKILL).
    void Stop(int signal = 15);
    // Freezes or thaws the daemon (SIGSTOP / SIGCONT): it keeps its socket but stops answering.
    void Freeze(bool frozen);
    bool Running() const;
    qint64 Pid() const;
    QString why() const { return why_; }
    QString Socket() const;
    QString Folder() const { return dir_.path(); }

    struct Result {
        int exitCode = -1;
        QString out;
    };
    // Runs pactl against the server.
    Result Pactl(const QStringList& args, int timeoutMs = 5000) const;
    // Plays a WAV file into the null sink; the process runs until the file ends.
    std::unique_ptr<QProcess> Play(const QString& wavPath) const;

    static constexpr const char* kSink = "lumitone_null";

private:
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> daemon_;
    QString why_;
};

// Writes a 16-bit mono 44100 Hz WAV file of a square wave: amplitude, period in samples,
// starting high, lasting seconds.
bool WriteSquareWav(const QString& path, int amplitude, int period, double seconds);
