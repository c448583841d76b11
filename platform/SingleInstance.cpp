#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#include <unistd.h>

namespace {

constexpr char kRequest[] = "raise\n";
constexpr char kAnswer[] = "ok\n";

// A local socket's path must fit the address (108 bytes with its end).
constexpr int kLongestSocketPath = 100;

// The user's own run-time folder when it is usable; else the temporary folder, where the names
// carry the user's id.
QString RunTimeFolder(const QString& name) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo info(runtime);
    if (!runtime.isEmpty() && info.isDir() && info.isWritable() && info.ownerId() == getuid() &&
        runtime.size() + 1 + name.size() <= kLongestSocketPath)
        return runtime;
    return QDir::tempPath();
}

} // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent) : QObject(parent) {
    const QFileInfo info(folder);
    const QString canonical =
        info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    const QByteArray hash =
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex().left(20);
    m_key = QStringLiteral("lumitone-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash));
    m_dir = RunTimeFolder(m_key + QStringLiteral(".lock"));
}

SingleInstance::~SingleInstance() {
    if (m_server) m_server->close(); // removes the socket file
}

QString SingleInstance::lockPath() const {
    return QDir(m_dir).filePath(m_key + QStringLiteral(".lock"));
}

QString SingleInstance::socketPath() const {
    return QDir(m_dir).filePath(m_key);
}

SingleInstance::Role SingleInstance::claim(int timeoutMs) {
    m_answered = false;
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Only a lock whose process is gone is stale, however old it is.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(socketPath()); // a socket left by a copy that crashed
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
        if (!m_server->listen(socketPath())) {
            // This copy still holds the folder; a later copy finds no one to answer and ends.
            delete m_server;
            m_server = nullptr;
        }
        return Role::First;
    }
    const QLockFile::LockError error = m_lock->error();
    m_lock.reset();
    if (error != QLockFile::LockFailedError) return Role::Alone;

    // The holder may be between taking the lock and listening: try again until the deadline.
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_answered) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.write(kRequest);
            socket.flush();
            QByteArray reply;
            while (!reply.contains('\n') && !deadline.hasExpired() &&
                   socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                reply += socket.readAll();
            m_answered = reply.startsWith(kAnswer);
            break;
        }
        if (deadline.hasExpired()) break;
        QThread::msleep(20); // a socket not there yet: nothing to wait on but time
    }
    return Role::Second;
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) return;
            const QByteArray line = socket->readLine();
            if (line != kRequest) {
                socket->disconnectFromServer();
                return;
            }
            emit activationRequested();
            socket->write(kAnswer);
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}
