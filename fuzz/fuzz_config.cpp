// The configuration file reader on arbitrary bytes: each input is written to a file and
// loaded into a store that holds the built-in configuration. After every load the store must
// hold at least one configuration, choose one of them and have copied it into the working
// copy; names decode to at most 20 characters; a file the reader accepts must be kept byte for
// byte, and one it rejects must leave the store as it was and be kept whole beside the list
// saved over it. Accepted lists are saved and read back.
// Any breach aborts.
#include "app/ConfigRecord.h"
#include "app/ConfigStore.h"
#include "platform/MessageBox.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

QString Folder;
QStringList Messages;

[[noreturn]] void Fail(const char* What) {
    std::fprintf(stderr, "configuration reader invariant broken: %s\n", What);
    std::abort();
}

void Check(bool Condition, const char* What) {
    if (!Condition) Fail(What);
}

QByteArray Bytes(const TConfigRecord& Record) {
    return QByteArray(reinterpret_cast<const char*>(&Record), sizeof Record);
}

void WriteFile(const QString& Path, const uint8_t* Data, size_t Size) {
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) Fail("cannot write the input");
    if (file.write(reinterpret_cast<const char*>(Data), static_cast<qint64>(Size)) !=
        static_cast<qint64>(Size))
        Fail("cannot write the input");
}

void CheckStore(const TConfigStore& Store) {
    Check(Store.ConfigList.Count() >= 1, "empty list");
    Check(Store.CurrentConfigIndex >= 0 && Store.CurrentConfigIndex < Store.ConfigList.Count(),
          "index outside the list");
    Check(Bytes(Store.CurrentConfig) == Bytes(Store.ConfigList[Store.CurrentConfigIndex]),
          "working copy differs from the chosen record");
    for (int i = 0; i < Store.ConfigList.Count(); ++i) {
        const TConfigRecord& r = Store.ConfigList[i];
        Check(ConfigName(r).size() == std::min<int>(r.Name[0], kConfigNameMax),
              "name decodes to another length");
    }
    Check(DescribeConfig(Store).size() == 2 + 11 + 6 * 5, "description incomplete");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Memory-backed when there is such a folder: every save flushes to the disk.
    char shm[] = "/dev/shm/fuzz_config.XXXXXX";
    char tmp[] = "/tmp/fuzz_config.XXXXXX";
    const char* made = ::mkdtemp(shm);
    if (!made) made = ::mkdtemp(tmp);
    if (!made) Fail("no temporary folder");
    Folder = QString::fromLocal8Bit(made);
    std::atexit([] { QDir(Folder).removeRecursively(); });
    SetMessageBoxHook([](const QString& text, MessageKind) { Messages << text; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QString path = Folder + QStringLiteral("/LMT.cng");
    WriteFile(path, Data, Size);

    TConfigStore store;
    store.FileName = path;
    store.CreateDefaultConfig();
    const QByteArray builtIn = Bytes(store.ConfigList[0]);
    Messages.clear();
    const bool accepted = store.LoadConfigs();
    CheckStore(store);

    int32_t index = 0, count = 0;
    if (Size >= 8) {
        std::memcpy(&index, Data, 4);
        std::memcpy(&count, Data + 4, 4);
    }
    const bool whole = Size >= 8 && count > 0 &&
                       static_cast<uint64_t>(count) <= (Size - 8) / sizeof(TConfigRecord);
    Check(accepted == whole, "accepted a file that is not whole, or rejected a whole one");
    if (!accepted) {
        Check(Messages ==
                  QStringList{QStringLiteral("Невозможно прочитать файл конфигурации программы.")},
              "rejection without the read message");
        Check(store.ConfigList.Count() == 1 && store.CurrentConfigIndex == 0 &&
                  Bytes(store.ConfigList[0]) == builtIn,
              "rejected file changed the store");
        // Saving over it keeps the rejected bytes beside it, whole, and writes the list.
        Check(store.SaveConfigs(), "saving over a rejected file failed");
        const QString kept = path + QStringLiteral(".damaged");
        QFile copy(kept);
        Check(copy.open(QIODevice::ReadOnly), "rejected file not kept");
        Check(copy.readAll() ==
                  QByteArray(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size)),
              "kept copy differs from the rejected file");
        copy.close();
        QFile::remove(kept);
        Check(QDir(Folder)
                  .entryList({QStringLiteral("LMT.cng.*")}, QDir::Files | QDir::Hidden)
                  .isEmpty(),
              "files left beside the saved one");
        return 0;
    }
    Check(Messages.isEmpty(), "message for an accepted file");
    Check(store.ConfigList.Count() == count, "record count differs from the file");
    Check(store.CurrentConfigIndex == (index >= 0 && index < count ? index : 0),
          "chosen index differs from the file");
    for (int i = 0; i < count; ++i) {
        // Exactly what the file holds.
        TConfigRecord expected;
        std::memcpy(&expected, Data + 8 + sizeof(TConfigRecord) * static_cast<size_t>(i),
                    sizeof expected);
        Check(Bytes(store.ConfigList[i]) == Bytes(expected), "record not kept as stored");
    }

    // What is written reads back as the same list.
    store.FileName = Folder + QStringLiteral("/saved.cng");
    Check(store.SaveConfigs(), "saving failed");
    QFile saved(store.FileName);
    Check(saved.open(QIODevice::ReadOnly), "saved file missing");
    Check(saved.size() == 8 + 160 * static_cast<qint64>(count), "saved file has the wrong size");
    saved.close();
    TConfigStore again;
    again.FileName = store.FileName;
    Check(again.LoadConfigs(), "saved file rejected");
    CheckStore(again);
    Check(again.CurrentConfigIndex == store.CurrentConfigIndex, "saved index differs");
    Check(again.ConfigList.Count() == count, "saved count differs");
    for (int i = 0; i < count; ++i)
        Check(Bytes(again.ConfigList[i]) == Bytes(store.ConfigList[i]), "saved record differs");
    return 0;
}
