#include "app/ConfigStore.h"
#include "app/ConfigRecord.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kReadMessage = QStringLiteral("Невозможно прочитать файл конфигурации программы.");
const QString kOpenMessage = QStringLiteral("Невозможно открыть файл конфигурации программы");

QByteArray Bytes(const TConfigRecord& Record) {
    return QByteArray(reinterpret_cast<const char*>(&Record), sizeof Record);
}

// A record whose every field differs from the built-in one, reserved bytes included.
TConfigRecord SampleRecord(const QString& Name, int Seed) {
    TConfigRecord r{};
    SetConfigName(r, Name);
    for (int i = 1 + r.Name[0]; i < 21; ++i) r.Name[i] = static_cast<uint8_t>(0xA0 + i);
    std::memset(r.Reserved1, 0x11 + Seed, sizeof r.Reserved1);
    for (int k = 0; k < kFigureKindCount; ++k) {
        TFigurePreset& p = r.FigurePresets[k];
        p.Filled = static_cast<uint8_t>(k & 1);
        p.Closed = static_cast<uint8_t>((k >> 1) & 1);
        p.Pad[0] = static_cast<uint8_t>(0x50 + k);
        p.Pad[1] = static_cast<uint8_t>(0x60 + Seed);
        p.Trail = 10 * k + Seed;
        p.Nodes = 2 + k;
        p.Gradations = 3 + k + Seed;
    }
    r.FigureKind = Seed % kFigureKindCount;
    r.Sensitivity = 1 + Seed % 7;
    r.Dynamics = 40000 + Seed;
    r.Symmetry = 1 + Seed % 10;
    r.FullScreen = 0;
    std::memset(r.Reserved2, 0x22, sizeof r.Reserved2);
    r.Overlap = Seed % 31;
    r.Alternation = 1;
    std::memset(r.Reserved3, 0x33, sizeof r.Reserved3);
    r.PatternTime = 120 + Seed;
    r.LineWidth = 1 + Seed % 20;
    r.FixedLineWidth = 1;
    std::memset(r.Reserved4, 0x44, sizeof r.Reserved4);
    return r;
}

QByteArray FileImage(int32_t Index, int32_t Count, const QList<TConfigRecord>& Records) {
    QByteArray out(8, '\0');
    std::memcpy(out.data(), &Index, 4);
    std::memcpy(out.data() + 4, &Count, 4);
    for (const TConfigRecord& r : Records) out += Bytes(r);
    return out;
}

void WriteFile(const QString& Path, const QByteArray& Data) {
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(Data), Data.size());
}

QByteArray ReadFile(const QString& Path) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

// Everything but the file itself: no temporary file may stay behind.
QStringList FolderEntries(const QString& Dir) {
    return QDir(Dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Runs Scenario (which returns what went wrong, or nothing) in a child process, so that a
// scenario that hangs or runs away is stopped after TimeoutMs instead of the test run.
QString RunInChild(const std::function<QString()>& Scenario, int TimeoutMs = 20000) {
    int fds[2];
    if (::pipe(fds) != 0) return QStringLiteral("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) return QStringLiteral("fork failed");
    if (child == 0) {
        ::close(fds[0]);
        const QByteArray result = Scenario().toUtf8();
        if (::write(fds[1], result.constData(), static_cast<size_t>(result.size())) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(fds[1]);
    int status = 0;
    const bool ended = testsupport::PumpUntil(
        [&] { return ::waitpid(child, &status, WNOHANG) == child; }, TimeoutMs);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ::close(fds[0]);
        return QStringLiteral("still running after %1 ms").arg(TimeoutMs);
    }
    QByteArray result;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        result.append(buffer, n);
    }
    ::close(fds[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return QStringLiteral("child failed");
    return QString::fromUtf8(result);
}

class ConfigStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        store.FileName = dir.filePath(QStringLiteral("LMT.cng"));
        store.CurrentConfig = TConfigRecord{};
    }

    // The state every load must leave behind, whether it succeeded or not.
    void ExpectInvariants() const {
        ASSERT_GE(store.ConfigList.Count(), 1);
        ASSERT_GE(store.CurrentConfigIndex, 0);
        ASSERT_LT(store.CurrentConfigIndex, store.ConfigList.Count());
        EXPECT_EQ(Bytes(store.CurrentConfig), Bytes(store.ConfigList[store.CurrentConfigIndex]));
    }

    QTemporaryDir dir;
    TConfigStore store;
    testsupport::MessageBoxCatcher messages;
};

} // namespace

TEST(ConfigList, OwnsItsRecordsInOrder) {
    TConfigList list;
    TConfigRecord* first = list.AddConfig(QStringLiteral("Первая"));
    EXPECT_EQ(Bytes(*first).mid(21), QByteArray(139, '\0')); // zero-filled but for the name
    for (int i = 0; i < 100; ++i) list.AddConfig(QString::number(i)); // grows its storage
    EXPECT_EQ(&list[0], first); // a record stays where it is while the list grows
    EXPECT_EQ(ConfigName(*first), QStringLiteral("Первая"));
    ASSERT_EQ(list.Count(), 101);

    list.DeleteConfig(1); // the middle: the next one moves into its place
    EXPECT_EQ(ConfigName(list[1]), QStringLiteral("1"));
    list.DeleteConfig(list.Count() - 1);
    EXPECT_EQ(ConfigName(list[list.Count() - 1]), QStringLiteral("98"));
    EXPECT_EQ(list.Count(), 99);
    EXPECT_THROW(list.DeleteConfig(99), std::out_of_range);
    EXPECT_EQ(list.Count(), 99);

    const TConfigRecord copy = SampleRecord(QStringLiteral("copy"), 3);
    EXPECT_EQ(Bytes(*list.AddRecord(copy)), Bytes(copy));

    TConfigList moved = std::move(list);
    EXPECT_EQ(moved.Count(), 100);
    EXPECT_EQ(&moved[0], first);
    moved.Clear();
    EXPECT_EQ(moved.Count(), 0);
}

TEST_F(ConfigStoreTest, DefaultConfigIsChosenAndCopied) {
    EXPECT_EQ(store.CurrentConfigIndex, -1);
    EXPECT_FALSE(store.ConfigsChanged);
    store.CreateDefaultConfig();
    ASSERT_EQ(store.ConfigList.Count(), 1);
    EXPECT_EQ(store.CurrentConfigIndex, 0);
    EXPECT_TRUE(store.ConfigsChanged);
    EXPECT_EQ(ConfigName(store.ConfigList[0]), QStringLiteral("Основная"));
    TConfigRecord expected{};
    SetConfigName(expected, QStringLiteral("Основная"));
    FillBuiltInConfig(expected);
    EXPECT_EQ(Bytes(store.ConfigList[0]), Bytes(expected));
    EXPECT_EQ(Bytes(store.CurrentConfig), Bytes(expected));
}

TEST_F(ConfigStoreTest, FirstRunWithoutFileThenSaveInTheCurrentFolder) {
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    TConfigStore bare; // the bare default name: the current folder
    bare.CreateDefaultConfig();
    const QByteArray builtIn = Bytes(bare.ConfigList[0]);

    EXPECT_FALSE(bare.LoadConfigs());
    EXPECT_TRUE(messages.texts().isEmpty()); // a missing file is no error
    EXPECT_EQ(bare.ConfigList.Count(), 1);
    EXPECT_EQ(bare.CurrentConfigIndex, 0);
    EXPECT_EQ(Bytes(bare.CurrentConfig), builtIn);

    EXPECT_TRUE(bare.SaveConfigs());
    const QByteArray file = ReadFile(dir.filePath(QStringLiteral("LMT.cng")));
    QDir::setCurrent(previous);
    EXPECT_TRUE(messages.texts().isEmpty());
    ASSERT_EQ(file.size(), 8 + 160);
    EXPECT_EQ(file.left(8), QByteArray("\0\0\0\0\1\0\0\0", 8));
    EXPECT_EQ(file.mid(8), builtIn);
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("LMT.cng")});
}

TEST_F(ConfigStoreTest, UnopenableFileIsSkippedSilently) {
    store.CreateDefaultConfig();
    const QByteArray builtIn = Bytes(store.ConfigList[0]);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("LMT.cng"))); // a folder in its place
    EXPECT_FALSE(store.LoadConfigs());
    EXPECT_TRUE(messages.texts().isEmpty());
    ASSERT_EQ(store.ConfigList.Count(), 1);
    EXPECT_EQ(Bytes(store.ConfigList[0]), builtIn);
    EXPECT_EQ(Bytes(store.CurrentConfig), builtIn);
}

TEST_F(ConfigStoreTest, FileWhoseIndexNamesAnotherRecord) {
    const QList<TConfigRecord> records = {SampleRecord(QStringLiteral("Первая"), 1),
                                          SampleRecord(QStringLiteral("Вторая"), 2),
                                          SampleRecord(QStringLiteral("Третья"), 3)};
    WriteFile(store.FileName, FileImage(2, 3, records));
    store.CreateDefaultConfig();
    store.ConfigsChanged = false;

    ASSERT_TRUE(store.LoadConfigs());
    EXPECT_TRUE(messages.texts().isEmpty());
    ASSERT_EQ(store.ConfigList.Count(), 3);
    EXPECT_EQ(store.CurrentConfigIndex, 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Bytes(store.ConfigList[i]), Bytes(records[i])) << i;
    EXPECT_EQ(Bytes(store.CurrentConfig), Bytes(records[2]));
    EXPECT_FALSE(store.ConfigsChanged); // reading does not decide about writing
}

TEST_F(ConfigStoreTest, ShortFilesShowTheReadMessageAndKeepTheState) {
    const QList<TConfigRecord> three = {SampleRecord(QStringLiteral("a"), 1),
                                        SampleRecord(QStringLiteral("b"), 2),
                                        SampleRecord(QStringLiteral("c"), 3)};
    const QByteArray whole = FileImage(1, 3, three);
    struct Case {
        const char* what;
        QByteArray data;
    };
    const Case cases[] = {
        {"empty file", QByteArray()},
        {"index only", whole.left(4)},
        {"header one byte short", whole.left(7)},
        {"header without records", whole.left(8)},
        {"last record one byte short", whole.left(whole.size() - 1)},
        {"second record half there", whole.left(8 + 160 + 80)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TConfigStore s;
        s.FileName = store.FileName;
        s.CreateDefaultConfig();
        const QByteArray builtIn = Bytes(s.ConfigList[0]);
        s.CurrentConfig.Sensitivity = 5; // an edit made with the controls
        const QByteArray working = Bytes(s.CurrentConfig);
        WriteFile(s.FileName, c.data);
        messages.clear();

        EXPECT_FALSE(s.LoadConfigs());
        EXPECT_EQ(messages.texts(), QStringList{kReadMessage});
        EXPECT_EQ(messages.shown().value(0).kind, MessageKind::Error);
        ASSERT_EQ(s.ConfigList.Count(), 1);
        EXPECT_EQ(s.CurrentConfigIndex, 0);
        EXPECT_EQ(Bytes(s.ConfigList[0]), builtIn);
        EXPECT_EQ(Bytes(s.CurrentConfig), working);
    }
}

TEST_F(ConfigStoreTest, SavingAShorterListShrinksTheFile) {
    QList<TConfigRecord> five;
    for (int i = 0; i < 5; ++i) five << SampleRecord(QString::number(i), i);
    WriteFile(store.FileName, FileImage(4, 5, five));
    ASSERT_TRUE(store.LoadConfigs());
    store.ConfigList.DeleteConfig(4);
    store.ConfigList.DeleteConfig(0);
    store.ConfigList.DeleteConfig(0);
    store.CurrentConfigIndex = 1;

    ASSERT_TRUE(store.SaveConfigs());
    EXPECT_EQ(ReadFile(store.FileName), FileImage(1, 2, {five[2], five[3]}));
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("LMT.cng")});
}

TEST_F(ConfigStoreTest, ReservedBytesAreCarriedThroughLoadAndSave) {
    QList<TConfigRecord> records = {SampleRecord(QStringLiteral("Зима"), 7),
                                    SampleRecord(QStringLiteral("Лето"), 8)};
    records[1].FullScreen = 0x80; // a bool byte that is neither 0 nor 1 stays as it is
    const QByteArray image = FileImage(1, 2, records);
    WriteFile(store.FileName, image);
    ASSERT_TRUE(store.LoadConfigs());

    // Adding the working copy as a new configuration copies all of its bytes.
    TConfigRecord* added = store.ConfigList.AddConfig(QStringLiteral("Осень"));
    *added = store.CurrentConfig;
    SetConfigName(*added, QStringLiteral("Осень"));
    ASSERT_TRUE(store.SaveConfigs());

    const QByteArray saved = ReadFile(store.FileName);
    ASSERT_EQ(saved.size(), 8 + 3 * 160);
    EXPECT_EQ(saved.mid(8, 320), image.mid(8));
    TConfigRecord expected = records[1];
    SetConfigName(expected, QStringLiteral("Осень"));
    EXPECT_EQ(saved.mid(8 + 320), Bytes(expected));
}

TEST_F(ConfigStoreTest, DamagedFilesAreKeptAsStoredOrRejected) {
    const TConfigRecord good = SampleRecord(QStringLiteral("Хорошая"), 4);
    auto with = [&good](auto change) {
        TConfigRecord r = good;
        change(r);
        return r;
    };
    struct Case {
        const char* what;
        QByteArray data;
        bool accepted;
        int index;            // when accepted
        TConfigRecord chosen; // when accepted: the record as the store holds it
    };
    // Out-of-range fields stay as stored (the file is written back unchanged); the places
    // that use them as table indexes bring them into range.
    const Case cases[] = {
        {"no records", FileImage(0, 0, {}), false, 0, {}},
        {"no records, a record follows", FileImage(0, 0, {good}), false, 0, {}},
        {"negative count", FileImage(0, -1, {good}), false, 0, {}},
        {"most negative count", FileImage(0, INT32_MIN, {good}), false, 0, {}},
        {"count beyond the file", FileImage(0, 2, {good}), false, 0, {}},
        {"huge count", FileImage(0, INT32_MAX, {good, good}), false, 0, {}},
        {"index past the end", FileImage(2, 2, {good, good}), true, 0, good},
        {"negative index", FileImage(-1, 1, {good}), true, 0, good},
        {"most negative index", FileImage(INT32_MIN, 1, {good}), true, 0, good},
        {"largest index", FileImage(INT32_MAX, 1, {good}), true, 0, good},
        {"name length 21", FileImage(0, 1, {with([](TConfigRecord& r) { r.Name[0] = 21; })}), true,
         0, with([](TConfigRecord& r) { r.Name[0] = 21; })},
        {"name length 255", FileImage(0, 1, {with([](TConfigRecord& r) { r.Name[0] = 255; })}),
         true, 0, with([](TConfigRecord& r) { r.Name[0] = 255; })},
        {"figure kind 6", FileImage(0, 1, {with([](TConfigRecord& r) { r.FigureKind = 6; })}), true,
         0, with([](TConfigRecord& r) { r.FigureKind = 6; })},
        {"figure kind -1", FileImage(0, 1, {with([](TConfigRecord& r) { r.FigureKind = -1; })}),
         true, 0, with([](TConfigRecord& r) { r.FigureKind = -1; })},
        {"figure kind huge",
         FileImage(0, 1, {with([](TConfigRecord& r) { r.FigureKind = INT32_MAX; })}), true, 0,
         with([](TConfigRecord& r) { r.FigureKind = INT32_MAX; })},
        {"symmetry 0", FileImage(0, 1, {with([](TConfigRecord& r) { r.Symmetry = 0; })}), true, 0,
         with([](TConfigRecord& r) { r.Symmetry = 0; })},
        {"symmetry 11", FileImage(0, 1, {with([](TConfigRecord& r) { r.Symmetry = 11; })}), true, 0,
         with([](TConfigRecord& r) { r.Symmetry = 11; })},
        {"symmetry negative",
         FileImage(0, 1, {with([](TConfigRecord& r) { r.Symmetry = INT32_MIN; })}), true, 0,
         with([](TConfigRecord& r) { r.Symmetry = INT32_MIN; })},
        {"trailing bytes after the records", FileImage(0, 1, {good}) + QByteArray(7, 'x'), true, 0,
         good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TConfigStore s;
        s.FileName = store.FileName;
        s.CreateDefaultConfig();
        const QByteArray builtIn = Bytes(s.ConfigList[0]);
        WriteFile(s.FileName, c.data);
        messages.clear();

        EXPECT_EQ(s.LoadConfigs(), c.accepted);
        ASSERT_GE(s.ConfigList.Count(), 1);
        ASSERT_GE(s.CurrentConfigIndex, 0);
        ASSERT_LT(s.CurrentConfigIndex, s.ConfigList.Count());
        EXPECT_EQ(Bytes(s.CurrentConfig), Bytes(s.ConfigList[s.CurrentConfigIndex]));
        if (c.accepted) {
            EXPECT_TRUE(messages.texts().isEmpty());
            EXPECT_EQ(s.CurrentConfigIndex, c.index);
            EXPECT_EQ(Bytes(s.ConfigList[s.CurrentConfigIndex]).toHex(' '),
                      Bytes(c.chosen).toHex(' '));
        } else {
            EXPECT_EQ(messages.texts(), QStringList{kReadMessage});
            ASSERT_EQ(s.ConfigList.Count(), 1);
            EXPECT_EQ(Bytes(s.ConfigList[0]), builtIn);
        }
    }
}

TEST_F(ConfigStoreTest, MendedNameDecodesTheTwentyNameBytes) {
    TConfigRecord r = SampleRecord(QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТ"), 1);
    r.Name[0] = 200;
    WriteFile(store.FileName, FileImage(0, 1, {r}));
    ASSERT_TRUE(store.LoadConfigs());
    EXPECT_EQ(ConfigName(store.ConfigList[0]), QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТ"));
}

TEST_F(ConfigStoreTest, SaveReplacesTheFileAndKeepsItsPermissions) {
    store.CreateDefaultConfig();
    WriteFile(store.FileName, QByteArray("old"));
    ASSERT_EQ(::chmod(QFile::encodeName(store.FileName).constData(), 0640), 0);
    // The superuser saving another user's file leaves it that user's.
    const uid_t owner = ::geteuid() == 0 ? 65534 : ::geteuid();
    const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
    ASSERT_EQ(::chown(QFile::encodeName(store.FileName).constData(), owner, group), 0);
    ASSERT_TRUE(store.SaveConfigs());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(store.FileName).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(ReadFile(store.FileName).size(), 168);

    // A new file gets the permissions any new file gets.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    QFile::remove(store.FileName);
    ASSERT_TRUE(store.SaveConfigs());
    ASSERT_EQ(::stat(QFile::encodeName(store.FileName).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

// A user who keeps the file elsewhere and links it is served: the file read through the link
// is replaced, the link stays, and a second save finds the file the first one wrote.
TEST_F(ConfigStoreTest, SaveThroughASymbolicLinkWritesTheFileItRead) {
    const QString target = dir.filePath(QStringLiteral("real.cng"));
    WriteFile(target, FileImage(0, 1, {SampleRecord(QStringLiteral("там"), 1)}));
    ASSERT_TRUE(QFile::link(target, store.FileName));
    ASSERT_TRUE(store.LoadConfigs());
    store.ConfigList.AddConfig(QStringLiteral("новая"));
    ASSERT_TRUE(store.SaveConfigs());
    EXPECT_TRUE(QFileInfo(store.FileName).isSymLink());
    EXPECT_EQ(ReadFile(target).size(), 8 + 2 * 160);
    store.ConfigList.AddConfig(QStringLiteral("ещё"));
    ASSERT_TRUE(store.SaveConfigs());
    EXPECT_EQ(ReadFile(target).size(), 8 + 3 * 160);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(FolderEntries(dir.path()), (QStringList{QStringLiteral("LMT.cng"), "real.cng"}));
}

// Through a link, only the regular file this run read as a configuration file is written:
// "passwd" stands in for a system file the link might name. Nothing is made beside either.
TEST_F(ConfigStoreTest, LinkToAFileNotReadAsAConfigurationIsLeftAsItIs) {
    const QByteArray system = "root:x:0:0:root:/root:/bin/bash\n";
    const QByteArray config = FileImage(0, 1, {SampleRecord(QStringLiteral("моя"), 2)});
    struct Case {
        const char* what;
        QByteArray targetBytes; // empty: no target at all
        bool loaded;            // the target was read as a configuration at start
        bool repointed;         // the link names another file by the time of the save
    };
    const Case cases[] = {
        {"a file the start rejected", system, false, false},
        {"a dangling link", {}, false, false},
        {"a file never read", config, false, false},
        {"a link repointed after the start", config, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString link = folder.filePath(QStringLiteral("LMT.cng"));
        const QString target = folder.filePath(QStringLiteral("passwd"));
        const QString other = folder.filePath(QStringLiteral("other"));
        if (!c.targetBytes.isEmpty()) WriteFile(target, c.targetBytes);
        if (c.repointed) WriteFile(other, system);
        ASSERT_TRUE(QFile::link(target, link));
        TConfigStore s;
        s.FileName = link;
        s.CreateDefaultConfig();
        messages.clear();
        if (c.loaded || c.targetBytes == system) {
            EXPECT_EQ(s.LoadConfigs(), c.loaded);
        }
        if (c.repointed) {
            ASSERT_TRUE(QFile::remove(link));
            ASSERT_TRUE(QFile::link(other, link));
        }
        const QStringList before = FolderEntries(folder.path());
        messages.clear();

        EXPECT_FALSE(s.SaveConfigs());
        ASSERT_EQ(messages.texts().size(), 1);
        const QString text = messages.texts()[0];
        EXPECT_TRUE(text.contains(QStringLiteral("символическая ссылка"))) << text.toStdString();
        EXPECT_TRUE(text.contains(c.repointed ? other : target)) << text.toStdString();
        EXPECT_EQ(ReadFile(target), c.targetBytes);
        if (c.repointed) {
            EXPECT_EQ(ReadFile(other), system);
        }
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(FolderEntries(folder.path()), before) << "no copy, no temporary file";
    }
}

// Names a save makes are never followed: a link planted where the kept copy of a rejected file
// would go is passed over, and what it names stays as it was.
TEST_F(ConfigStoreTest, KeptCopyIsNotWrittenThroughALinkInItsPlace) {
    const QString victim = dir.filePath(QStringLiteral("victim"));
    WriteFile(victim, QByteArray("keep me"));
    ASSERT_TRUE(QFile::link(victim, store.FileName + QStringLiteral(".damaged")));
    WriteFile(store.FileName, QByteArray("abc"));
    store.CreateDefaultConfig();
    EXPECT_FALSE(store.LoadConfigs());
    ASSERT_TRUE(store.SaveConfigs());
    EXPECT_EQ(ReadFile(victim), QByteArray("keep me"));
    EXPECT_TRUE(QFileInfo(store.FileName + QStringLiteral(".damaged")).isSymLink());
    EXPECT_EQ(ReadFile(store.FileName + QStringLiteral(".damaged.1")), QByteArray("abc"));
    EXPECT_EQ(ReadFile(store.FileName).size(), 168);
}

// Every rejected file is kept, none replaces an earlier copy, and each copy has the permissions
// of the file it copies.
TEST_F(ConfigStoreTest, EachRejectedFileIsKeptUnderAName) {
    const QList<QPair<QByteArray, mode_t>> files = {
        {QByteArray("first"), 0600}, {QByteArray("second!"), 0640}, {QByteArray(), 0604}};
    QStringList kept;
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        WriteFile(store.FileName, files[i].first);
        ASSERT_EQ(::chmod(QFile::encodeName(store.FileName).constData(), files[i].second), 0);
        TConfigStore s;
        s.FileName = store.FileName;
        s.CreateDefaultConfig();
        EXPECT_FALSE(s.LoadConfigs());
        ASSERT_TRUE(s.SaveConfigs());
        kept << QStringLiteral("LMT.cng.damaged") +
                    (i == 0 ? QString() : QStringLiteral(".%1").arg(i));
    }
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("LMT.cng")} + kept);
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        const QByteArray path = QFile::encodeName(dir.filePath(kept[i]));
        EXPECT_EQ(ReadFile(dir.filePath(kept[i])), files[i].first);
        struct stat st {};
        ASSERT_EQ(::stat(path.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, files[i].second);
    }
    // A good file is replaced without a copy.
    TConfigStore s;
    s.FileName = store.FileName;
    ASSERT_TRUE(s.LoadConfigs());
    ASSERT_TRUE(s.SaveConfigs());
    EXPECT_EQ(FolderEntries(dir.path()).size(), 1 + kept.size());
}

// A FIFO or a device in the file's place is never read nor written: the read message at the
// start (without waiting for a writer, without reading forever), nothing written at close.
// Each case runs in a child, so that one which would hang or fill the disk is stopped.
TEST_F(ConfigStoreTest, FileThatIsNotARegularFileIsLeftAlone) {
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    struct Case {
        const char* what;
        QString path;     // the configuration file's name
        QString linkedTo; // when the name is a link to this
        QString saveMessage;
    };
    const Case cases[] = {
        {"a FIFO", QString::fromLocal8Bit(fifo), {}, kOpenMessage},
        {"a link to a FIFO", store.FileName, QString::fromLocal8Bit(fifo), {}},
        {"a link to /dev/zero", store.FileName, QStringLiteral("/dev/zero"), {}},
        {"a link to /dev/urandom", store.FileName, QStringLiteral("/dev/urandom"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(store.FileName);
        if (!c.linkedTo.isEmpty()) {
            ASSERT_TRUE(QFile::link(c.linkedTo, store.FileName));
        }
        const QStringList before = FolderEntries(dir.path());
        const QString problem = RunInChild([&]() -> QString {
            // What a runaway copy could write stays small.
            struct rlimit limit {
                1 << 20, 1 << 20
            };
            std::signal(SIGXFSZ, SIG_IGN);
            ::setrlimit(RLIMIT_FSIZE, &limit);
            TConfigStore s;
            s.FileName = c.path;
            s.CreateDefaultConfig();
            const QByteArray builtIn = Bytes(s.ConfigList[0]);
            messages.clear();
            if (s.LoadConfigs()) return QStringLiteral("read as a configuration file");
            if (messages.texts() != QStringList{kReadMessage})
                return QStringLiteral("at the start: ") + messages.texts().join(u'|');
            if (s.ConfigList.Count() != 1 || Bytes(s.ConfigList[0]) != builtIn)
                return QStringLiteral("the built-in configuration was replaced");
            messages.clear();
            if (s.SaveConfigs()) return QStringLiteral("written at close");
            if (messages.texts().size() != 1 ||
                (!c.saveMessage.isEmpty() && messages.texts()[0] != c.saveMessage))
                return QStringLiteral("at close: ") + messages.texts().join(u'|');
            return QString();
        });
        EXPECT_EQ(problem.toStdString(), "");
        EXPECT_EQ(FolderEntries(dir.path()), before) << "no copy, no temporary file";
        struct stat st {};
        ASSERT_EQ(::lstat(fifo.constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
}

// A save killed part of the way leaves its temporary file; the next start removes those whose
// process has ended, beside the file and beside a linked file's target, and nothing else.
TEST_F(ConfigStoreTest, StartRemovesTemporaryFilesOfEndedSaves) {
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const QString gone = QString::number(ended);
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("kept.cng"));
    WriteFile(target, FileImage(0, 1, {SampleRecord(QStringLiteral("x"), 1)}));
    ASSERT_TRUE(QFile::link(target, store.FileName));
    const QStringList stale = {"LMT.cng.new-" + gone + "-0", "LMT.cng.new-" + gone + "-17"};
    const QStringList staleThere = {"kept.cng.new-" + gone + "-3"};
    const QStringList others = {
        "LMT.cng.new-1-0",                                   // a process still running
        "LMT.cng.new-" + QString::number(::getpid()) + "-5", // this process's own
        "LMT.cng.new-" + gone,                               // not a name a save makes
        "LMT.cng.new-x-1",
        "other.cng.new-" + gone + "-0",
        "LMT.cng.damaged",
    };
    for (const QString& name : stale + others) WriteFile(dir.filePath(name), QByteArray(100, 'x'));
    for (const QString& name : staleThere) WriteFile(elsewhere.filePath(name), "x");

    ASSERT_TRUE(store.LoadConfigs());
    QStringList expected = QStringList{QStringLiteral("LMT.cng")} + others;
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(FolderEntries(dir.path()), expected);
    EXPECT_EQ(FolderEntries(elsewhere.path()), QStringList{"kept.cng"});
}

TEST_F(ConfigStoreTest, SaveThatCannotOpenShowsTheOpenMessage) {
    store.CreateDefaultConfig();
    // A folder in the file's place.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("LMT.cng")));
    EXPECT_FALSE(store.SaveConfigs());
    EXPECT_EQ(messages.texts(), QStringList{kOpenMessage});
    EXPECT_TRUE(QFileInfo(store.FileName).isDir());
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("LMT.cng")});

    // A folder that does not exist.
    messages.clear();
    store.FileName = dir.filePath(QStringLiteral("missing/LMT.cng"));
    EXPECT_FALSE(store.SaveConfigs());
    EXPECT_EQ(messages.texts(), QStringList{kOpenMessage});
}

// Runs Scenario without the superuser's rights, which would override every permission: as
// root, in a child that has become "nobody".
static QString RunUnprivileged(const QString& Dir, const std::function<QString()>& Scenario) {
    if (::geteuid() != 0) return Scenario();
    return RunInChild(
        [&]() -> QString {
            bool owned = ::chown(QFile::encodeName(Dir).constData(), 65534, 65534) == 0;
            for (const QString& entry : FolderEntries(Dir))
                owned = owned && ::lchown(QFile::encodeName(Dir + u'/' + entry).constData(), 65534,
                                          65534) == 0;
            if (!owned || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                return QStringLiteral("cannot become nobody");
            return Scenario();
        },
        60000);
}

// A folder the user may not write to holds no file beside the configuration: a writable file
// there is written in place, cut to its new length; one that is not there cannot be made; a
// write that fails part of the way is reported with its reason.
TEST_F(ConfigStoreTest, SaveIntoAReadOnlyFolderWritesAWritableFileInPlace) {
    store.CreateDefaultConfig();
    const QByteArray saved = FileImage(0, 1, {store.ConfigList[0]});
    QList<TConfigRecord> three;
    for (int i = 0; i < 3; ++i) three << SampleRecord(QStringLiteral("старая"), i);
    const QByteArray old = FileImage(2, 3, three); // longer than the new list
    WriteFile(store.FileName, old);
    ASSERT_EQ(::chmod(QFile::encodeName(store.FileName).constData(), 0644), 0);
    const QString problem = RunUnprivileged(dir.path(), [&]() -> QString {
        const QByteArray folder = QFile::encodeName(dir.path());
        if (::chmod(folder.constData(), 0555) != 0) return QStringLiteral("chmod folder");
        auto done = [&](const QString& what) {
            ::chmod(folder.constData(), 0755);
            return what;
        };
        // Proof that the folder refuses new entries to this process.
        const QByteArray probe = QFile::encodeName(dir.filePath(QStringLiteral("probe")));
        const int probeFd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (probeFd >= 0) {
            ::close(probeFd);
            ::unlink(probe.constData());
            return done(QStringLiteral("the folder lets us create files"));
        }

        if (!store.SaveConfigs())
            return done(QStringLiteral("not saved: ") + messages.texts().join(u'|'));
        if (!messages.texts().isEmpty())
            return done(QStringLiteral("messages: ") + messages.texts().join(u'|'));
        if (ReadFile(store.FileName) != saved)
            return done(QStringLiteral("file holds %1 bytes").arg(ReadFile(store.FileName).size()));
        if (FolderEntries(dir.path()) != QStringList{QStringLiteral("LMT.cng")})
            return done(QStringLiteral("entries: ") + FolderEntries(dir.path()).join(u' '));

        // A disk that fills up part of the way through the write.
        for (int i = 0; i < 20; ++i) store.ConfigList.AddConfig(QStringLiteral("новая"));
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 1000;
        std::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return done(QStringLiteral("setrlimit"));
        if (store.SaveConfigs()) return done(QStringLiteral("a write past the limit succeeded"));
        const QStringList texts = messages.texts();
        if (texts.size() != 1 ||
            !texts[0].startsWith(
                QStringLiteral("Невозможно записать файл конфигурации программы")) ||
            !texts[0].contains(store.FileName) || !texts[0].contains(qt_error_string(EFBIG)))
            return done(QStringLiteral("write failure: ") + texts.join(u'|'));
        // The room was reserved before a byte changed: the file is still the one saved before.
        if (ReadFile(store.FileName) != saved)
            return done(QStringLiteral("after the failed write the file holds %1 bytes, "
                                       "header %2")
                            .arg(ReadFile(store.FileName).size())
                            .arg(QString::fromLatin1(ReadFile(store.FileName).left(8).toHex())));

        // No file at all: it cannot be made.
        messages.clear();
        store.FileName = dir.filePath(QStringLiteral("other.cng"));
        if (store.SaveConfigs()) return done(QStringLiteral("made a file in a read-only folder"));
        if (messages.texts() != QStringList{kOpenMessage})
            return done(QStringLiteral("missing file: ") + messages.texts().join(u'|'));
        return done(QString());
    });
    EXPECT_EQ(problem.toStdString(), "");
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("LMT.cng")});
}

namespace {
// A positioned write that fails once, with EIO, when gFailAfter bytes have been written (it
// writes what fits first), and works again after that; gFailAfter < 0: it never fails.
qint64 gFailAfter = -1;
qint64 gWritten = 0;
ssize_t FailingWriteAt(int Fd, const void* Data, size_t Size, off_t Offset) {
    if (gFailAfter >= 0 && gWritten >= gFailAfter) {
        gFailAfter = -1;
        errno = EIO;
        return -1;
    }
    if (gFailAfter >= 0) Size = std::min<size_t>(Size, static_cast<size_t>(gFailAfter - gWritten));
    const ssize_t n = ::pwrite(Fd, Data, Size, Offset);
    if (n > 0) gWritten += n;
    return n;
}
} // namespace

// Writing in place: a write that fails at any point (a bad block, say) leaves the old
// contents, whether the new ones are longer or shorter.
TEST_F(ConfigStoreTest, InPlaceWriteThatFailsPutsTheOldBytesBack) {
    QList<TConfigRecord> many, few;
    for (int i = 0; i < 5; ++i) many << SampleRecord(QStringLiteral("много"), i);
    few << SampleRecord(QStringLiteral("мало"), 9);
    const QByteArray longer = FileImage(4, 5, many), shorter = FileImage(0, 1, few);
    struct Case {
        const char* what;
        QByteArray old, data;
        qint64 failAfter; // -1: the write succeeds
    };
    const Case cases[] = {
        {"longer, fails at once", shorter, longer, 0},
        {"longer, fails in the middle", shorter, longer, 500},
        {"longer, fails at the last byte", shorter, longer, longer.size() - 1},
        {"shorter, fails in the middle", longer, shorter, 100},
        {"longer, succeeds", shorter, longer, -1},
        {"shorter, succeeds", longer, shorter, -1},
        {"into an empty file", QByteArray(), shorter, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(store.FileName, c.old);
        const int fd = ::open(QFile::encodeName(store.FileName).constData(), O_RDWR);
        ASSERT_GE(fd, 0);
        gFailAfter = c.failAfter;
        gWritten = 0;
        const int error = RewriteInPlace(fd, c.old, c.data, FailingWriteAt);
        gFailAfter = -1;
        ::close(fd);
        EXPECT_EQ(error, c.failAfter < 0 ? 0 : EIO);
        EXPECT_EQ(ReadFile(store.FileName), c.failAfter < 0 ? c.data : c.old);
    }
}

// The room for the longer file is taken before a byte changes: with no room, the file is as it
// was, its length too.
TEST_F(ConfigStoreTest, InPlaceWriteWithoutRoomChangesNothing) {
    const QByteArray old = FileImage(0, 1, {SampleRecord(QStringLiteral("старая"), 3)});
    QList<TConfigRecord> many;
    for (int i = 0; i < 26; ++i) many << SampleRecord(QStringLiteral("новая"), i);
    WriteFile(store.FileName, old);
    const int fd = ::open(QFile::encodeName(store.FileName).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 4096; // the size of one block of a full disk
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int error = RewriteInPlace(fd, old, FileImage(25, 26, many), ::pwrite);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    ::close(fd);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(ReadFile(store.FileName), old);
}

TEST_F(ConfigStoreTest, SaveOverAReadOnlyFileKeepsTheOldFile) {
    store.CreateDefaultConfig();
    const QByteArray old = FileImage(0, 1, {SampleRecord(QStringLiteral("старая"), 1)});
    WriteFile(store.FileName, old);
    const QString problem = RunUnprivileged(dir.path(), [&]() -> QString {
        const QByteArray file = QFile::encodeName(store.FileName);
        if (::chmod(file.constData(), 0444) != 0) return QStringLiteral("chmod file");
        if (store.SaveConfigs()) return QStringLiteral("saved over a read-only file");
        if (messages.texts() != QStringList{kOpenMessage})
            return QStringLiteral("file: ") + messages.texts().join(QLatin1Char('|'));
        if (ReadFile(store.FileName) != old) return QStringLiteral("file: old file changed");
        if (FolderEntries(dir.path()) != QStringList{QStringLiteral("LMT.cng")})
            return QStringLiteral("left behind: ") + FolderEntries(dir.path()).join(u' ');
        return QString();
    });
    EXPECT_EQ(problem.toStdString(), "");
    EXPECT_EQ(ReadFile(store.FileName), old);
}

// A disk that fills up while the list is written: the file-size limit makes the write fail
// part of the way through, as a full disk does.
TEST_F(ConfigStoreTest, FailedWriteIsReportedWithTheErrorTextAndKeepsTheOldFile) {
    QList<TConfigRecord> records;
    for (int i = 0; i < 3; ++i) records << SampleRecord(QString::number(i), i);
    const QByteArray old = FileImage(2, 3, records);
    WriteFile(store.FileName, old);
    ASSERT_TRUE(store.LoadConfigs());
    for (int i = 0; i < 20; ++i) store.ConfigList.AddConfig(QStringLiteral("новая"));

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 1000; // header and a few records fit, the rest does not
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = store.SaveConfigs();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(ok);
    ASSERT_EQ(messages.texts().size(), 1);
    const QString text = messages.texts().first();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Невозможно записать файл конфигурации программы")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(store.FileName)) << text.toStdString();
    EXPECT_TRUE(text.contains(qt_error_string(EFBIG))) << text.toStdString();
    EXPECT_EQ(messages.shown().first().kind, MessageKind::Error);
    EXPECT_EQ(ReadFile(store.FileName), old);
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("LMT.cng")});
}

// A process killed at any moment while it saves leaves one whole file: the old or the new.
TEST_F(ConfigStoreTest, KilledWhileSavingLeavesAWholeFile) {
    QList<TConfigRecord> a, b;
    for (int i = 0; i < 3000; ++i) a << SampleRecord(QStringLiteral("a"), i % 50);
    for (int i = 0; i < 2000; ++i) b << SampleRecord(QStringLiteral("b"), i % 40);
    const QByteArray imageA = FileImage(0, 3000, a);
    const QByteArray imageB = FileImage(1, 2000, b);
    WriteFile(store.FileName, imageA);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writes the two lists in turn until killed.
        SetMessageBoxHook([](const QString&, MessageKind) { ::_exit(3); });
        TConfigStore s;
        s.FileName = store.FileName;
        for (int round = 0;; ++round) {
            s.ConfigList.Clear();
            for (const TConfigRecord& r : (round % 2 ? a : b)) s.ConfigList.AddRecord(r);
            s.CurrentConfigIndex = round % 2 ? 0 : 1;
            if (!s.SaveConfigs()) ::_exit(2);
        }
    }
    // Wait until the child has replaced the file a few times, then kill it in mid-stride.
    int changes = 0;
    QByteArray last = imageA;
    const bool busy = testsupport::PumpUntil(
        [&] {
            const QByteArray now = ReadFile(store.FileName);
            EXPECT_TRUE(now == imageA || now == imageB) << "size " << now.size();
            if (now != last) ++changes;
            last = now;
            return changes >= 4;
        },
        20000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(busy);
    EXPECT_TRUE(WIFSIGNALED(status));

    ASSERT_TRUE(store.LoadConfigs());
    EXPECT_TRUE(store.ConfigList.Count() == 3000 || store.ConfigList.Count() == 2000);
    const QByteArray now = ReadFile(store.FileName);
    EXPECT_TRUE(now == imageA || now == imageB);
}

TEST_F(ConfigStoreTest, DescribeTheChosenConfiguration) {
    EXPECT_EQ(DescribeConfig(store),
              (QStringList{QStringLiteral("CurrentConfigIndex=-1"), QStringLiteral("Count=0")}));

    store.CreateDefaultConfig();
    QStringList expected = {
        QStringLiteral("CurrentConfigIndex=0"), QStringLiteral("Count=1"),
        QStringLiteral("Name=Основная"),        QStringLiteral("FigureKind=0"),
        QStringLiteral("Sensitivity=0"),        QStringLiteral("Dynamics=1"),
        QStringLiteral("Symmetry=3"),           QStringLiteral("FullScreen=1"),
        QStringLiteral("Overlap=15"),           QStringLiteral("Alternation=0"),
        QStringLiteral("PatternTime=60"),       QStringLiteral("LineWidth=0"),
        QStringLiteral("FixedLineWidth=0"),
    };
    for (int k = 0; k < 6; ++k) {
        const QString p = QStringLiteral("FigurePresets[%1].").arg(k);
        expected << p + QStringLiteral("Filled=0") << p + QStringLiteral("Closed=0")
                 << p + QStringLiteral("Trail=100") << p + QStringLiteral("Nodes=4")
                 << p + QStringLiteral("Gradations=16");
    }
    EXPECT_EQ(DescribeConfig(store), expected);

    // A stored record is described as it is, out-of-range values too; bool bytes read 0 or 1.
    TConfigRecord r = SampleRecord(QStringLiteral("Ночь №2"), 5);
    r.Sensitivity = 99;
    r.LineWidth = -4;
    r.FullScreen = 0x80;
    r.Alternation = 0;
    r.FixedLineWidth = 2;
    r.FigurePresets[3].Filled = 0xFF;
    r.FigurePresets[3].Trail = 1000;
    r.Dynamics = INT32_MIN;
    WriteFile(store.FileName, FileImage(1, 2, {SampleRecord(QStringLiteral("x"), 0), r}));
    ASSERT_TRUE(store.LoadConfigs());
    const QStringList lines = DescribeConfig(store);
    ASSERT_EQ(lines.size(), 2 + 11 + 30);
    EXPECT_EQ(lines.mid(0, 13),
              (QStringList{QStringLiteral("CurrentConfigIndex=1"), QStringLiteral("Count=2"),
                           QStringLiteral("Name=Ночь №2"), QStringLiteral("FigureKind=5"),
                           QStringLiteral("Sensitivity=99"), QStringLiteral("Dynamics=-2147483648"),
                           QStringLiteral("Symmetry=6"), QStringLiteral("FullScreen=1"),
                           QStringLiteral("Overlap=5"), QStringLiteral("Alternation=0"),
                           QStringLiteral("PatternTime=125"), QStringLiteral("LineWidth=-4"),
                           QStringLiteral("FixedLineWidth=1")}));
    EXPECT_EQ(lines.mid(13 + 15, 5),
              (QStringList{QStringLiteral("FigurePresets[3].Filled=1"),
                           QStringLiteral("FigurePresets[3].Closed=1"),
                           QStringLiteral("FigurePresets[3].Trail=1000"),
                           QStringLiteral("FigurePresets[3].Nodes=5"),
                           QStringLiteral("FigurePresets[3].Gradations=11")}));
    // The name goes out as UTF-8 when printed.
    EXPECT_EQ(lines[2].toUtf8(), QByteArray("Name=\xD0\x9D\xD0\xBE\xD1\x87\xD1\x8C \xE2\x84\x96"
                                            "2"));
}
