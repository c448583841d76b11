// Lumitone's own choice of source and levels: kept in memory, written to and read back from
// the settings file under XDG_CONFIG_HOME, damaged files read for what they still hold, and
// listeners told of each change.
#include "platform/SoundChoice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

// SoundChoice::Instance() is one object shared by these tests, so each test gets a fresh
// XDG_CONFIG_HOME and a load from it. Loading where there is no settings file has to clear the
// choice and the levels, or values from the test before would show up here.
class SoundChoiceFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previous = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        choice().Load();
    }
    void TearDown() override {
        qputenv("XDG_CONFIG_HOME", previous);
        // The load comes after the variable is put back; before that it would read this test's
        // file again.
        choice().Load();
    }
    static SoundChoice& choice() { return SoundChoice::Instance(); }
    QString File() const { return dir.filePath(QStringLiteral("lumitone/sound.conf")); }
    // The folder is made here because a test may write its file before any Save has created it.
    void Write(const QByteArray& text) const {
        QDir().mkpath(dir.filePath(QStringLiteral("lumitone")));
        QFile f(File());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QTemporaryDir dir;
    QByteArray previous;
};

TEST_F(SoundChoiceFile, PathFollowsXdgConfigHomeAndFallsBackToDotConfig) {
    EXPECT_EQ(SoundChoice::Path(), File().toStdString());
    // A relative value is treated like an unset one, so both give the path under the home folder.
    qputenv("XDG_CONFIG_HOME", "relative/is/ignored");
    EXPECT_EQ(SoundChoice::Path(),
              (QDir::homePath() + "/.config/lumitone/sound.conf").toStdString());
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SoundChoice::Path(),
              (QDir::homePath() + "/.config/lumitone/sound.conf").toStdString());
}

TEST_F(SoundChoiceFile, NothingChosenAndFullLevelsUntilSet) {
    EXPECT_EQ(choice().Chosen(), "");
    EXPECT_EQ(choice().Level("any"), SoundChoice::kFullLevel);
    choice().Save(); // nothing changed: nothing written
    EXPECT_FALSE(QFile::exists(File()));
}

TEST_F(SoundChoiceFile, ChoiceAndLevelsSurviveSaveAndLoad) {
    // Names as servers make them, with the characters a settings file treats specially.
    const std::string odd = "alsa_input.usb-Микрофон/[1]=a;b#c \"q\"";
    choice().Choose(odd);
    choice().SetLevel(odd, 1234);
    choice().SetLevel("lumitone_null.monitor", 0);
    choice().SetLevel("clamped", 99999);
    EXPECT_EQ(choice().Level("clamped"), SoundChoice::kFullLevel);
    choice().Save();
    ASSERT_TRUE(QFile::exists(File()));
    // These changes are not saved. The load below must replace them with what the file holds, so
    // level 1 gives way to 1234.
    choice().Choose("something else");
    choice().SetLevel(odd, 1);
    choice().Load();
    EXPECT_EQ(choice().Chosen(), odd);
    EXPECT_EQ(choice().Level(odd), 1234);
    EXPECT_EQ(choice().Level("lumitone_null.monitor"), 0);
    // Choosing nothing again is remembered too.
    choice().Choose("");
    choice().Save();
    choice().Load();
    EXPECT_EQ(choice().Chosen(), "");
    EXPECT_EQ(choice().Level(odd), 1234);
}

TEST_F(SoundChoiceFile, DamagedFilesGiveWhatTheyStillHold) {
    struct Case {
        const char* name;
        QByteArray text;
        std::string chosen;
        std::string source;
        // The level expected for source after the load; 65535 is full level, also given for a
        // source that has no usable entry.
        int32_t level;
    };
    // A numeric level is brought into 0 to 65535, so -5 gives 0; text gives full level. A name of
    // 5000 characters is dropped both as the choice and as an entry, so its level 3 is not found.
    // The garbage text needs its length, 18, because it begins with a zero byte.
    const Case cases[] = {
        {"garbage", QByteArray("\x00\xff\xfe garbage\n[[[\n=\n", 18), "", "a", 65535},
        {"level not a number", "[source]\nchosen=a\n[levels]\nsize=1\n1\\source=a\n1\\level=loud\n",
         "a", "a", 65535},
        {"negative level", "[levels]\nsize=1\n1\\source=a\n1\\level=-5\n", "", "a", 0},
        {"huge level", "[levels]\nsize=1\n1\\source=a\n1\\level=9999999999999\n", "", "a", 65535},
        {"size beyond the entries", "[levels]\nsize=100000000\n1\\source=a\n1\\level=7\n", "", "a",
         7},
        {"entry without a name", "[levels]\nsize=2\n1\\level=7\n2\\source=b\n2\\level=8\n", "", "b",
         8},
        {"name too long",
         "[source]\nchosen=" + QByteArray(5000, 'x') +
             "\n[levels]\nsize=1\n1\\source=" + QByteArray(5000, 'x') + "\n1\\level=3\n",
         "", std::string(5000, 'x'), 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.text);
        choice().Load();
        EXPECT_EQ(choice().Chosen(), c.chosen);
        EXPECT_EQ(choice().Level(c.source), c.level);
        // The declared size must not decide how many entries are kept: one case declares 100000000
        // and holds one.
        EXPECT_LE(choice().AllLevels().size(), 512u);
    }
}

TEST_F(SoundChoiceFile, ListenersHearEachRealChangeOnly) {
    int calls = 0;
    // The listener refers to the local calls, while the instance outlives the test, so it has to
    // be removed before the test returns.
    const int id = choice().Listen([&] { ++calls; });
    choice().Choose("a");
    choice().Choose("a");
    choice().SetLevel("a", 100);
    choice().SetLevel("a", 100);
    choice().SetLevel("", 5); // no source: nothing to set
    EXPECT_EQ(calls, 2);
    choice().Unlisten(id);
    choice().Choose("b");
    EXPECT_EQ(calls, 2);
}

TEST_F(SoundChoiceFile, AFolderThatCannotBeMadeKeepsTheChoiceForThisRun) {
    // A file where the settings folder should be: nothing can be written under it, as root too.
    const QString folder = dir.filePath(QStringLiteral("lumitone"));
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    choice().Choose("a");
    // A failed save must leave the change marked as unsaved. The second Save follows no new
    // change, and a Save with nothing changed writes nothing.
    EXPECT_FALSE(choice().Save()) << "says what is left unwritten";
    EXPECT_EQ(choice().Chosen(), "a");
    EXPECT_FALSE(QFile::exists(File()));
    ASSERT_TRUE(QFile::remove(folder));
    EXPECT_TRUE(choice().Save()); // still unsaved: written now
    EXPECT_TRUE(QFile::exists(File()));
    choice().Load();
    EXPECT_EQ(choice().Chosen(), "a");
}

} // namespace
