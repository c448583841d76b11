// One running copy of the program per working folder. The copies of one folder share its
// configuration file, and each writes it at close, so a second copy would throw away what the
// first one added: the copy that comes second asks the first to come to the front and ends.
// Copies in other folders run side by side.
//
// The first copy holds a lock on a lock file and listens on a local socket, both named after the
// folder's canonical path (so a link to the folder is the same folder) and kept in the user's
// run-time folder (XDG_RUNTIME_DIR, else the temporary folder). The lock is the system's own
// lock on the open file, so a copy that crashed holds none: its lock file is taken over. The
// file says which process holds it, but is not forced to the disk, as it means nothing after
// the process. A copy that starts may take the folder at once and begin to answer later
// (Answering::Later, then answerCallers()): a copy started in between keeps trying to reach it
// until its deadline, as it does while any first copy is starting. Owns the lock and the socket
// until it is destroyed.
// User-interface thread only; the first copy answers from its event loop.
#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        First,  // this copy holds the folder: it runs
        Second, // another copy holds the folder: this one ends
        Alone   // the lock could not be made (no writable run-time folder): run as before
    };

    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // When a copy that took the folder begins to answer later copies: at once, or when
    // answerCallers() is called.
    enum class Answering { Now, Later };

    // Takes the folder for this copy, or, when another copy holds it, asks that one to come to
    // the front and waits up to timeoutMs for its answer (answered() tells whether it came).
    Role claim(int timeoutMs = 5000, Answering answering = Answering::Now);
    bool answered() const { return m_answered; }
    // Writes who holds the lock and listens for later copies, once, when this copy holds the
    // folder and was not listening yet.
    void answerCallers();

    // The name the lock and the socket are made from (the same for the same folder).
    QString key() const { return m_key; }
    QString lockPath() const;
    QString socketPath() const;

signals:
    // Another copy for this folder was started and asks this one to come to the front.
    void activationRequested();

private:
    void onNewConnection();

    QString m_key;
    QString m_dir;
    int m_lockFile = -1;      // open and locked while this copy holds the folder
    int m_server = -1;        // the listening socket, while this copy holds the folder
    bool m_listening = false; // answerCallers() was done
    QSocketNotifier* m_serverNotifier = nullptr;
    bool m_answered = false;
};
