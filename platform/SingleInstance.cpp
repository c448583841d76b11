#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kRequest[] = "raise\n";
constexpr char kAnswer[] = "ok\n";

// A local socket's path must fit the address (108 bytes with its end).
constexpr int kLongestSocketPath = 100;
// A request is one short line; a caller that sends more without one is not asking.
constexpr qsizetype kLongestRequest = 64;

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

enum class Lock { Taken, Held, Failed };

// Takes the system's lock on the file at path, made if need be: Taken (fd is then the open,
// locked file), Held by another process, or Failed (no file can be made there, or the file
// system has no locks). A holder removes the file before it lets go: a lock got on a file that
// is no longer the one at path is let go and the file opened again.
Lock TakeLock(const QByteArray& path, int& fd) {
    for (;;) {
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return Lock::Failed;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            fd = -1;
            return error == EWOULDBLOCK ? Lock::Held : Lock::Failed;
        }
        struct stat held = {};
        struct stat named = {};
        if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return Lock::Taken;
        ::close(fd);
    }
}

// Who holds the lock, for a person looking at the file: the process id and the host.
void WriteHolder(int fd) {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const QByteArray text = QByteArray::number(qint64(getpid())) + '\n' + host + '\n';
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t written = ::pwrite(fd, text.constData(), size_t(text.size()), 0);
        (void)written; // the lock is what counts; the text only informs
    }
}

bool SocketAddress(const QByteArray& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// A listening socket at path that only this user may connect to: bound in a private folder
// made beside it, then moved into place (a socket left there by a copy that crashed is
// replaced). -1 when it cannot be made.
int Listen(const QByteArray& path) {
    QByteArray folder = path + ".XXXXXX";
    if (!mkdtemp(folder.data())) return -1;
    const QByteArray bound = folder + "/s";
    sockaddr_un address;
    int fd = SocketAddress(bound, address)
                 ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)
                 : -1;
    const bool made =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::chmod(bound.constData(), 0600) == 0 && ::listen(fd, 16) == 0 &&
        ::rename(bound.constData(), path.constData()) == 0;
    ::unlink(bound.constData()); // left only when it was not moved
    ::rmdir(folder.constData());
    if (!made && fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// Sends text whole; a caller that went away makes no signal.
bool SendAll(int fd, const char* text, size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, text, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        text += sent;
        size -= size_t(sent);
    }
    return true;
}

// One try at the holder's socket: false when no one listens there (yet). Otherwise asks it to
// come forward and reads its answer until the deadline.
bool AskToComeForward(const QByteArray& path, const QDeadlineTimer& deadline, bool& answered) {
    sockaddr_un address;
    if (!SocketAddress(path, address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    QByteArray reply;
    if (SendAll(fd, kRequest, sizeof kRequest - 1)) {
        while (!reply.contains('\n') && !deadline.hasExpired()) {
            pollfd wait{fd, POLLIN, 0};
            const int ready = ::poll(&wait, 1, int(std::max<qint64>(1, deadline.remainingTime())));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            char buf[64];
            const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            reply.append(buf, got);
        }
    }
    ::close(fd);
    answered = reply.startsWith(kAnswer);
    return true;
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
    if (m_server >= 0) {
        delete m_serverNotifier;
        ::close(m_server);
        ::unlink(QFile::encodeName(socketPath()).constData());
    }
    if (m_lockFile >= 0) {
        // Removed while still locked, so that the next copy makes a file of its own.
        ::unlink(QFile::encodeName(lockPath()).constData());
        ::close(m_lockFile);
    }
}

QString SingleInstance::lockPath() const {
    return QDir(m_dir).filePath(m_key + QStringLiteral(".lock"));
}

QString SingleInstance::socketPath() const {
    return QDir(m_dir).filePath(m_key);
}

SingleInstance::Role SingleInstance::claim(int timeoutMs, Answering answering) {
    m_answered = false;
    if (m_lockFile >= 0) return Role::First; // claimed already
    const Lock lock = TakeLock(QFile::encodeName(lockPath()), m_lockFile);
    if (lock == Lock::Taken) {
        if (answering == Answering::Now) answerCallers();
        return Role::First;
    }
    if (lock == Lock::Failed) return Role::Alone;

    // The holder may be between taking the lock and listening: try again until the deadline.
    const QDeadlineTimer deadline(timeoutMs);
    const QByteArray path = QFile::encodeName(socketPath());
    while (!AskToComeForward(path, deadline, m_answered)) {
        if (deadline.hasExpired()) break;
        QThread::msleep(20); // a socket not there yet: nothing to wait on but time
    }
    return Role::Second;
}

void SingleInstance::answerCallers() {
    if (m_lockFile < 0 || m_listening) return;
    m_listening = true;
    WriteHolder(m_lockFile);
    // Without a socket this copy still holds the folder; a later copy finds no one to answer
    // and ends.
    m_server = Listen(QFile::encodeName(socketPath()));
    if (m_server >= 0) {
        m_serverNotifier = new QSocketNotifier(m_server, QSocketNotifier::Read, this);
        connect(m_serverNotifier, &QSocketNotifier::activated, this,
                &SingleInstance::onNewConnection);
    }
}

void SingleInstance::onNewConnection() {
    for (;;) {
        const int caller = ::accept4(m_server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (caller < 0) {
            if (errno == EINTR) continue;
            return; // none waiting any more
        }
        // The caller's line is read as it comes; the notifier owns the connection.
        auto* notifier = new QSocketNotifier(caller, QSocketNotifier::Read, this);
        connect(notifier, &QObject::destroyed, [caller] { ::close(caller); });
        auto received = std::make_shared<QByteArray>();
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier, caller, received] {
            char buf[64];
            const ssize_t got = ::recv(caller, buf, sizeof buf, 0);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
            if (got > 0) received->append(buf, got);
            const bool line = received->contains('\n');
            if (!line && got > 0 && received->size() <= kLongestRequest) return;
            notifier->setEnabled(false);
            notifier->deleteLater(); // closes the connection
            if (!line || received->left(received->indexOf('\n') + 1) != kRequest) return;
            emit activationRequested();
            SendAll(caller, kAnswer, sizeof kAnswer - 1);
        });
    }
}
