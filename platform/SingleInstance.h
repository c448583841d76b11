// One running copy of the program per working folder. The copies of one folder share its
// configuration file, and each writes it at close, so a second copy would throw away what the
// first one added: the copy that comes second asks the first to come to the front and ends.
// Copies in other folders run side by side.
//
// The first copy holds a lock file and listens on a local socket, both named after the folder's
// canonical path (so a link to the folder is the same folder) and kept in the user's run-time
// folder (XDG_RUNTIME_DIR, else the temporary folder). A lock left by a copy that crashed is
// taken over: its process is gone. Owns the lock and the socket until it is destroyed.
// User-interface thread only; the first copy answers from its event loop.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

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

    // Takes the folder for this copy, or, when another copy holds it, asks that one to come to
    // the front and waits up to timeoutMs for its answer (answered() tells whether it came).
    Role claim(int timeoutMs = 5000);
    bool answered() const { return m_answered; }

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
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    bool m_answered = false;
};
