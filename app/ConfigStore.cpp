#include "app/ConfigStore.h"

#include "app/ConfigRecord.h"
#include "platform/MessageBox.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kHeaderSize = 8;
constexpr qint64 kRecordSize = sizeof(TConfigRecord);

QString ReadErrorText() {
    return TConfigStore::tr("Невозможно прочитать файл конфигурации программы.");
}
QString OpenErrorText() {
    return TConfigStore::tr("Невозможно открыть файл конфигурации программы");
}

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

// Creates a new file beside Target with a name of its own; -1 when the folder does not allow
// it (errno tells why).
int CreateTempBeside(const QByteArray& Target, QByteArray& TempPath, mode_t Mode) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        TempPath = Target + ".new-" + QByteArray::number(static_cast<qint64>(::getpid())) + '-' +
                   QByteArray::number(counter++);
        const int fd = ::open(TempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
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
    // Opened for writing, or made if it is not there; not emptied before the new contents are
    // in, then cut to their length.
    const int fd = ::open(Target.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        ShowMessage(OpenErrorText());
        return false;
    }
    bool ok = WriteAll(fd, Data.constData(), static_cast<size_t>(Data.size()));
    ok = ok && ::ftruncate(fd, static_cast<off_t>(Data.size())) == 0;
    ok = ok && (::fsync(fd) == 0 || errno == EINVAL);
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) ShowWriteError(FileName, error);
    return ok;
}

} // namespace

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

bool TConfigStore::LoadConfigs() {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return false;

    char header[kHeaderSize];
    if (file.read(header, kHeaderSize) != kHeaderSize) {
        RejectedFile = FileName;
        ShowMessage(ReadErrorText());
        return false;
    }
    int32_t index = qFromLittleEndian<int32_t>(header);
    const int32_t count = qFromLittleEndian<int32_t>(header + 4);
    // The program never writes an empty list; such a file has nothing to offer. A count the
    // file cannot hold is found before anything is allocated for it.
    const qint64 size = file.size();
    if (count <= 0 || (size > 0 && size - kHeaderSize < count * kRecordSize)) {
        RejectedFile = FileName;
        ShowMessage(ReadErrorText());
        return false;
    }

    TConfigList list;
    for (int32_t i = 0; i < count; ++i) {
        TConfigRecord record;
        if (file.read(reinterpret_cast<char*>(&record), kRecordSize) != kRecordSize) {
            RejectedFile = FileName;
            ShowMessage(ReadErrorText());
            return false;
        }
        list.AddRecord(record);
    }
    file.close();

    if (index < 0 || index >= count) index = 0; // keep the records, choose the first
    ConfigList = std::move(list);
    CurrentConfigIndex = index;
    CurrentConfig = ConfigList[CurrentConfigIndex];
    return true;
}

bool TConfigStore::KeepRejectedFile() {
    if (RejectedFile.isEmpty() || RejectedFile != FileName || !QFile::exists(FileName)) return true;
    const QString kept = FileName + QStringLiteral(".damaged");
    QFile::remove(kept);
    if (!QFile::copy(FileName, kept)) {
        ShowMessage(tr("Невозможно сохранить копию файла конфигурации программы %1").arg(kept));
        return false;
    }
    RejectedFile.clear();
    return true;
}

bool TConfigStore::SaveConfigs() {
    if (!KeepRejectedFile()) return false;
    QByteArray data(kHeaderSize + kRecordSize * ConfigList.Count(), Qt::Uninitialized);
    qToLittleEndian<int32_t>(CurrentConfigIndex, data.data());
    qToLittleEndian<int32_t>(ConfigList.Count(), data.data() + 4);
    for (int i = 0; i < ConfigList.Count(); ++i)
        std::memcpy(data.data() + kHeaderSize + kRecordSize * i, &ConfigList[i], kRecordSize);

    // A symbolic link keeps pointing at the file it named: the new file replaces its target.
    QString targetName = FileName;
    const QFileInfo info(FileName);
    if (info.isSymLink()) targetName = info.symLinkTarget();
    const QByteArray target = QFile::encodeName(targetName);

    // "Cannot be opened nor created": the name is taken by something that is not a file we
    // may write, or the folder does not let us create the new file beside it.
    struct stat st {};
    const bool exists = ::stat(target.constData(), &st) == 0;
    if (exists && (!S_ISREG(st.st_mode) || ::access(target.constData(), W_OK) != 0)) {
        ShowMessage(OpenErrorText());
        return false;
    }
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
