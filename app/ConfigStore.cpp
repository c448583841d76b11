#include "app/ConfigStore.h"

#include "app/ConfigRecord.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kHeaderSize = 8;
constexpr qint64 kRecordSize = sizeof(TConfigRecord);
// Names tried for the kept copy of a rejected file: ".damaged", ".damaged.1", ...
constexpr int kMaxKeptCopies = 1000;

QString ReadErrorText() {
    return TConfigStore::tr("Невозможно прочитать файл конфигурации программы.");
}
QString OpenErrorText() {
    return TConfigStore::tr("Невозможно открыть файл конфигурации программы");
}

// Closes a descriptor when it goes out of scope.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

bool WriteAll(int Fd, const char* Data, size_t Size) {
    while (Size > 0) {
        const ssize_t n = ::write(Fd, Data, Size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        Data += n;
        Size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads up to Size bytes; fewer only at the end of the file. -1 on a read error.
qint64 ReadAll(int Fd, char* Data, qint64 Size) {
    qint64 done = 0;
    while (done < Size) {
        const ssize_t n = ::read(Fd, Data + done, static_cast<size_t>(Size - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

bool WriteAllAt(int Fd, const QByteArray& Data, TWriteAt WriteAt) {
    const char* p = Data.constData();
    size_t left = static_cast<size_t>(Data.size());
    off_t at = 0;
    while (left > 0) {
        const ssize_t n = WriteAt(Fd, p, left, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) { // no progress: as full as a disk gets
            errno = ENOSPC;
            return false;
        }
        p += n;
        at += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

QByteArray TempPrefix(const QByteArray& Target) {
    return Target + ".new-";
}

// Creates a new file beside Target with a name of its own (Target.new-PID-N), never through a
// link; -1 when the folder does not allow it (errno tells why).
int CreateTempBeside(const QByteArray& Target, QByteArray& TempPath, mode_t Mode) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        TempPath = TempPrefix(Target) + QByteArray::number(static_cast<qint64>(::getpid())) + '-' +
                   QByteArray::number(counter++);
        const int fd = ::open(TempPath.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Removes Folder's entries Name.new-PID-N whose process PID has ended.
void RemoveTemporariesOfEndedSaves(const QString& Folder, const QString& Name) {
    const QString prefix = Name + QStringLiteral(".new-");
    const QStringList entries =
        QDir(Folder).entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    for (const QString& entry : entries) {
        if (!entry.startsWith(prefix)) continue; // the filter's wildcards matched more
        const QStringList parts = entry.mid(prefix.size()).split(QLatin1Char('-'));
        bool pidOk = false, numberOk = false;
        const qint64 pid = parts.size() == 2 ? parts[0].toLongLong(&pidOk) : 0;
        if (parts.size() == 2) (void)parts[1].toULongLong(&numberOk);
        if (!pidOk || !numberOk || pid <= 0 || pid > INT_MAX || pid == ::getpid()) continue;
        // A live process (or one of another user, EPERM) may still be writing it.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        const QByteArray path = QFile::encodeName(QDir(Folder).filePath(entry));
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.constData());
    }
}

void SyncFolderOf(const QByteArray& Path) {
    const int slash = Path.lastIndexOf('/');
    const QByteArray folder = slash < 0    ? QByteArray(".")
                              : slash == 0 ? QByteArray("/")
                                           : Path.left(slash);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return; // the rename itself is done; this only hastens it to the disk
    ::fsync(fd);
    ::close(fd);
}

void ShowWriteError(const QString& FileName, int Error) {
    ShowMessage(TConfigStore::tr("Невозможно записать файл конфигурации программы %1: %2")
                    .arg(FileName, qt_error_string(Error)));
}

bool SaveInPlace(const QString& FileName, const QByteArray& Target, const QByteArray& Data) {
    // Opened for writing, or made if it is not there; its old bytes are read first, so that
    // they can be put back.
    const int fd = ::open(Target.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        ShowMessage(OpenErrorText());
        return false;
    }
    FdCloser closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ShowMessage(OpenErrorText());
        return false;
    }
    QByteArray old;
    int error = 0;
    try {
        old.resize(static_cast<qsizetype>(st.st_size));
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    }
    if (error == 0) {
        const qint64 got = ReadAll(fd, old.data(), old.size());
        if (got < 0)
            error = errno;
        else
            old.truncate(static_cast<qsizetype>(got));
    }
    if (error == 0) error = RewriteInPlace(fd, old, Data, ::pwrite);
    if (error == 0 && ::close(closer.fd) != 0) error = errno;
    closer.fd = -1;
    if (error != 0) ShowWriteError(FileName, error);
    return error == 0;
}

} // namespace

int RewriteInPlace(int fd, const QByteArray& old, const QByteArray& data, TWriteAt writeAt) {
    // The room first: on a full disk this fails before a byte has changed. What an emulated
    // reservation added to the end is cut off again.
    if (data.size() > old.size()) {
        const int r = ::posix_fallocate(fd, 0, static_cast<off_t>(data.size()));
        if (r != 0) {
            (void)!::ftruncate(fd, static_cast<off_t>(old.size()));
            return r;
        }
    }
    bool ok = WriteAllAt(fd, data, writeAt);
    ok = ok && ::ftruncate(fd, static_cast<off_t>(data.size())) == 0;
    ok = ok && (::fsync(fd) == 0 || errno == EINVAL);
    if (ok) return 0;
    const int error = errno;
    // The old contents go back in the room they had (and that the reservation kept).
    if (WriteAllAt(fd, old, writeAt) && ::ftruncate(fd, static_cast<off_t>(old.size())) == 0)
        ::fsync(fd);
    return error;
}

TConfigRecord* TConfigList::AddConfig(const QString& Name) {
    auto record = std::make_unique<TConfigRecord>(); // value-initialised: zero-filled
    SetConfigName(*record, Name);
    Records.push_back(std::move(record));
    return Records.back().get();
}

TConfigRecord* TConfigList::AddRecord(const TConfigRecord& Record) {
    Records.push_back(std::make_unique<TConfigRecord>(Record));
    return Records.back().get();
}

void TConfigList::DeleteConfig(int Index) {
    (void)(*this)[Index]; // out of range throws before anything changes
    Records.erase(Records.begin() + Index);
}

void TConfigStore::CreateDefaultConfig() {
    TConfigRecord* record = ConfigList.AddConfig(tr("Основная"));
    FillBuiltInConfig(*record);
    CurrentConfigIndex = ConfigList.Count() - 1; // 0: the list is empty when this runs
    CurrentConfig = *record;
    ConfigsChanged = true;
}

void TConfigStore::removeStaleTemporaries() const {
    const QFileInfo info(FileName);
    RemoveTemporariesOfEndedSaves(info.absolutePath(), info.fileName());
    // A save through a link makes its temporary file beside the link's target.
    if (info.isSymLink()) {
        const QFileInfo target(info.canonicalFilePath());
        if (!target.filePath().isEmpty())
            RemoveTemporariesOfEndedSaves(target.absolutePath(), target.fileName());
    }
}

void TConfigStore::rememberFile(int fd) {
    struct stat st {};
    m_readFile = FileIdentity{};
    if (::fstat(fd, &st) != 0) return;
    m_readFile.device = static_cast<uint64_t>(st.st_dev);
    m_readFile.inode = static_cast<uint64_t>(st.st_ino);
    m_readFile.known = true;
}

bool TConfigStore::LoadConfigs() {
    m_readFile = FileIdentity{};
    removeStaleTemporaries();
    // Without blocking: a FIFO in the file's place would wait for a writer.
    const int fd =
        ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    FdCloser closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return false; // no file to open
    auto reject = [this](bool keep) {
        if (keep) RejectedFile = FileName;
        ShowMessage(ReadErrorText());
        return false;
    };
    // A FIFO or a device: never read (a device may never end), never replaced.
    if (!S_ISREG(st.st_mode)) return reject(false);

    char header[kHeaderSize];
    if (ReadAll(fd, header, kHeaderSize) != kHeaderSize) return reject(true);
    int32_t index = qFromLittleEndian<int32_t>(header);
    const int32_t count = qFromLittleEndian<int32_t>(header + 4);
    // The program never writes an empty list; such a file has nothing to offer. A count the
    // file cannot hold is found before anything is allocated for it.
    const qint64 size = st.st_size;
    if (count <= 0 || size - kHeaderSize < count * kRecordSize) return reject(true);

    TConfigList list;
    for (int32_t i = 0; i < count; ++i) {
        TConfigRecord record;
        if (ReadAll(fd, reinterpret_cast<char*>(&record), kRecordSize) != kRecordSize)
            return reject(true);
        list.AddRecord(record);
    }
    rememberFile(fd);

    if (index < 0 || index >= count) index = 0; // keep the records, choose the first
    ConfigList = std::move(list);
    CurrentConfigIndex = index;
    CurrentConfig = ConfigList[CurrentConfigIndex];
    return true;
}

bool TConfigStore::KeepRejectedFile() {
    if (RejectedFile.isEmpty() || RejectedFile != FileName) return true;
    const QByteArray path = QFile::encodeName(FileName);
    const int in = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (in >= 0) ::close(in);
        RejectedFile.clear(); // gone, or no longer a file that a save would replace
        return true;
    }
    FdCloser inCloser{in};
    auto fail = [&](const QString& kept) {
        ShowMessage(tr("Невозможно сохранить копию файла конфигурации программы %1").arg(kept));
        return false;
    };

    // The copy is made under a temporary name and given its own name once it is whole, so
    // that an earlier copy is never replaced and a save cut short leaves no part of one.
    QByteArray temp;
    const int out = CreateTempBeside(path, temp, 0600);
    if (out < 0) return fail(FileName + QStringLiteral(".damaged"));
    FdCloser outCloser{out};
    bool ok = ::fchmod(out, st.st_mode & 0777) == 0;
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
        (void)!::fchown(out, st.st_uid, st.st_gid);
    char buffer[1 << 16];
    for (qint64 n; ok && (n = ReadAll(in, buffer, sizeof buffer)) != 0;)
        ok = n > 0 && WriteAll(out, buffer, static_cast<size_t>(n));
    ok = ok && (::fsync(out) == 0 || errno == EINVAL);
    ok = ::close(out) == 0 && ok;
    outCloser.fd = -1;
    QString kept;
    for (int k = 0; ok && k < kMaxKeptCopies; ++k) {
        kept = FileName + QStringLiteral(".damaged") +
               (k == 0 ? QString() : QStringLiteral(".%1").arg(k));
        const QByteArray name = QFile::encodeName(kept);
        if (::link(temp.constData(), name.constData()) == 0) break;
        if (errno == EEXIST) {
            kept.clear();
            continue;
        }
        // A file system without hard links: the free name is taken by a rename.
        struct stat taken {};
        if (::lstat(name.constData(), &taken) == 0) {
            kept.clear();
            continue;
        }
        if (errno != ENOENT || ::rename(temp.constData(), name.constData()) != 0) ok = false;
        break;
    }
    ::unlink(temp.constData());
    if (!ok || kept.isEmpty()) return fail(FileName + QStringLiteral(".damaged"));
    SyncFolderOf(path);
    RejectedFile.clear();
    return true;
}

QString TConfigStore::linkRefusal() const {
    const QFileInfo info(FileName);
    if (!info.isSymLink()) return {};
    struct stat st {};
    const bool same = ::stat(QFile::encodeName(FileName).constData(), &st) == 0 &&
                      S_ISREG(st.st_mode) && m_readFile.known &&
                      static_cast<uint64_t>(st.st_dev) == m_readFile.device &&
                      static_cast<uint64_t>(st.st_ino) == m_readFile.inode;
    if (same) return {};
    return tr("Конфигурации не записаны: %1 — символическая ссылка на %2, а этот файл не был "
              "прочитан программой как файл конфигурации.")
        .arg(FileName, info.symLinkTarget());
}

bool TConfigStore::SaveConfigs() {
    if (const QString refusal = linkRefusal(); !refusal.isEmpty()) {
        ShowMessage(refusal);
        return false;
    }
    QByteArray data(kHeaderSize + kRecordSize * ConfigList.Count(), Qt::Uninitialized);
    qToLittleEndian<int32_t>(CurrentConfigIndex, data.data());
    qToLittleEndian<int32_t>(ConfigList.Count(), data.data() + 4);
    for (int i = 0; i < ConfigList.Count(); ++i)
        std::memcpy(data.data() + kHeaderSize + kRecordSize * i, &ConfigList[i], kRecordSize);

    // A symbolic link to the file this run read keeps pointing at it: the new file replaces
    // its target.
    QString targetName = FileName;
    const QFileInfo info(FileName);
    if (info.isSymLink()) targetName = info.canonicalFilePath();
    const QByteArray target = QFile::encodeName(targetName);

    // "Cannot be opened nor created": the name is taken by something that is not a file we
    // may write, or the folder does not let us create the new file beside it.
    struct stat st {};
    const bool exists = ::lstat(target.constData(), &st) == 0;
    if (exists && (!S_ISREG(st.st_mode) || ::access(target.constData(), W_OK) != 0)) {
        ShowMessage(OpenErrorText());
        return false;
    }
    if (!KeepRejectedFile()) return false;
    QByteArray tempPath;
    const int fd = CreateTempBeside(target, tempPath, 0666); // the umask applies
    if (fd < 0) return SaveInPlace(FileName, target, data); // a folder we may not write to, for one

    // The new file stands in for the old one: same permissions and, where we may, owner.
    if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()))
        (void)!::fchown(fd, st.st_uid, st.st_gid);
    bool ok = !exists || ::fchmod(fd, st.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd, data.constData(), static_cast<size_t>(data.size()));
    // A file system that cannot flush (EINVAL) still renames atomically.
    ok = ok && (::fsync(fd) == 0 || errno == EINVAL);
    int error = ok ? 0 : errno;
    struct stat written {};
    if (ok && ::fstat(fd, &written) != 0) {
        ok = false;
        error = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(tempPath.constData(), target.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(tempPath.constData());
        ShowWriteError(FileName, error);
        return false;
    }
    SyncFolderOf(target);
    // The file this run wrote may be written through the link again.
    m_readFile = FileIdentity{static_cast<uint64_t>(written.st_dev),
                              static_cast<uint64_t>(written.st_ino), true};
    return true;
}

QStringList DescribeConfig(const TConfigStore& Store) {
    QStringList lines;
    lines << QStringLiteral("CurrentConfigIndex=%1").arg(Store.CurrentConfigIndex)
          << QStringLiteral("Count=%1").arg(Store.ConfigList.Count());
    if (Store.CurrentConfigIndex < 0 || Store.CurrentConfigIndex >= Store.ConfigList.Count())
        return lines;
    const TConfigRecord& r = Store.ConfigList[Store.CurrentConfigIndex];
    auto field = [&lines](const QString& name, qint64 value) {
        lines << name + QLatin1Char('=') + QString::number(value);
    };
    auto flag = [&field](const QString& name, uint8_t value) { field(name, value != 0 ? 1 : 0); };
    lines << QStringLiteral("Name=") + ConfigName(r);
    field(QStringLiteral("FigureKind"), r.FigureKind);
    field(QStringLiteral("Sensitivity"), r.Sensitivity);
    field(QStringLiteral("Dynamics"), r.Dynamics);
    field(QStringLiteral("Symmetry"), r.Symmetry);
    flag(QStringLiteral("FullScreen"), r.FullScreen);
    field(QStringLiteral("Overlap"), r.Overlap);
    flag(QStringLiteral("Alternation"), r.Alternation);
    field(QStringLiteral("PatternTime"), r.PatternTime);
    field(QStringLiteral("LineWidth"), r.LineWidth);
    flag(QStringLiteral("FixedLineWidth"), r.FixedLineWidth);
    for (int k = 0; k < kFigureKindCount; ++k) {
        const TFigurePreset& p = r.FigurePresets[k];
        const QString prefix = QStringLiteral("FigurePresets[%1].").arg(k);
        flag(prefix + QStringLiteral("Filled"), p.Filled);
        flag(prefix + QStringLiteral("Closed"), p.Closed);
        field(prefix + QStringLiteral("Trail"), p.Trail);
        field(prefix + QStringLiteral("Nodes"), p.Nodes);
        field(prefix + QStringLiteral("Gradations"), p.Gradations);
    }
    return lines;
}
