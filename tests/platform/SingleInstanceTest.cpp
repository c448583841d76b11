// The one-copy-per-folder rule. The later copy's claim runs on a thread of its own (its waits
// block, as they do in a copy that is starting), while this thread's event loop lets the first
// copy answer.
#include "platform/SingleInstance.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Role = SingleInstance::Role;

struct LaterCopy {
    Role role = Role::Alone;
    bool answered = false;
};

// A copy started for folder while this thread keeps its event loop running; what it decided.
LaterCopy ClaimElsewhere(const QString& folder, int timeoutMs = 5000) {
    LaterCopy result;
    std::atomic<bool> done{false};
    std::thread later([&] {
        SingleInstance copy(folder);
        result.role = copy.claim(timeoutMs);
        result.answered = copy.answered();
        done = true;
    });
    testsupport::PumpUntil([&] { return done.load(); }, timeoutMs + 5000);
    later.join();
    return result;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("a"))));
        ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("b"))));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previous); }

    QString Folder(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

    QTemporaryDir runtime;
    QTemporaryDir folder;
    QByteArray previous;
};

TEST_F(SingleInstanceTest, SecondCopyForTheSameFolderAsksTheFirstToComeForward) {
    SingleInstance first(Folder("a"));
    QSignalSpy asked(&first, &SingleInstance::activationRequested);
    ASSERT_EQ(first.claim(), Role::First);
    EXPECT_TRUE(QFile::exists(first.lockPath()));
    EXPECT_TRUE(first.lockPath().startsWith(runtime.path()));

    const LaterCopy later = ClaimElsewhere(Folder("a"));
    EXPECT_EQ(later.role, Role::Second);
    EXPECT_TRUE(later.answered);
    EXPECT_EQ(asked.count(), 1);

    // A third copy is turned away the same way: the first still answers.
    const LaterCopy third = ClaimElsewhere(Folder("a"));
    EXPECT_EQ(third.role, Role::Second);
    EXPECT_TRUE(third.answered);
    EXPECT_EQ(asked.count(), 2);
}

// What the first copy does with whatever a caller sends: only a line asking it to come forward
// brings it forward and is answered; anything else is hung up on, a stream without an end of
// line too, once it is longer than any request.
TEST_F(SingleInstanceTest, OnlyTheRequestLineIsAnswered) {
    struct Case {
        const char* name;
        QByteArray sent;
        bool comesForward;
    };
    const Case cases[] = {
        {"the request", "raise\n", true},   {"the request and more", "raise\nmore", true},
        {"another line", "lower\n", false}, {"no end of line", QByteArray(200, 'r'), false},
        {"nothing", QByteArray(), false},
    };
    SingleInstance first(Folder("a"));
    QSignalSpy asked(&first, &SingleInstance::activationRequested);
    ASSERT_EQ(first.claim(), Role::First);
    const QByteArray path = QFile::encodeName(first.socketPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        std::atomic<bool> done{false};
        QByteArray reply;
        bool hungUp = false;
        std::thread caller([&] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                if (c.sent.isEmpty())
                    ::shutdown(fd, SHUT_WR);
                else
                    ::send(fd, c.sent.constData(), size_t(c.sent.size()), MSG_NOSIGNAL);
                for (;;) {
                    pollfd wait{fd, POLLIN, 0};
                    if (::poll(&wait, 1, 3000) <= 0) break;
                    char buf[64];
                    const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
                    if (got <= 0) {
                        hungUp = true;
                        break;
                    }
                    reply.append(buf, got);
                }
            }
            ::close(fd);
            done = true;
        });
        testsupport::PumpUntil([&] { return done.load(); }, 8000);
        caller.join();
        EXPECT_TRUE(hungUp) << "the first copy ends every call";
        EXPECT_EQ(asked.count(), c.comesForward ? 1 : 0);
        EXPECT_EQ(reply, c.comesForward ? QByteArray("ok\n") : QByteArray());
    }
    // And a later copy is still answered.
    EXPECT_TRUE(ClaimElsewhere(Folder("a")).answered);
}

// A copy that takes the folder and answers later (the program answers once its panel is on
// the screen): a copy started in between is not turned away unanswered but keeps trying, and is
// answered once the first listens; the holder is written then. Answering a second time, or
// from a copy that does not hold the folder, does nothing.
TEST_F(SingleInstanceTest, ACopyThatAnswersLaterAnswersTheCopiesStartedMeanwhile) {
    SingleInstance first(Folder("a"));
    QSignalSpy asked(&first, &SingleInstance::activationRequested);
    ASSERT_EQ(first.claim(5000, SingleInstance::Answering::Later), Role::First);
    EXPECT_FALSE(QFile::exists(first.socketPath())) << "it listens at once";
    QFile lock(first.lockPath());
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    EXPECT_TRUE(lock.readAll().isEmpty()) << "the holder written before it answers";

    // The later copy has tried and found no one when the first begins to answer.
    std::atomic<bool> tried{false};
    QTimer::singleShot(300, &first, [&] {
        tried = true;
        first.answerCallers();
    });
    const LaterCopy later = ClaimElsewhere(Folder("a"));
    EXPECT_TRUE(tried);
    EXPECT_EQ(later.role, Role::Second);
    EXPECT_TRUE(later.answered);
    EXPECT_EQ(asked.count(), 1);
    lock.seek(0);
    EXPECT_EQ(lock.readAll(), QByteArray::number(qint64(getpid())) + '\n' +
                                  QSysInfo::machineHostName().toLocal8Bit() + '\n');

    first.answerCallers();
    EXPECT_EQ(ClaimElsewhere(Folder("a")).role, Role::Second);
    EXPECT_EQ(asked.count(), 2);

    SingleInstance second(Folder("a"));
    ASSERT_EQ(second.claim(100, SingleInstance::Answering::Later), Role::Second);
    second.answerCallers(); // holds nothing: no socket of its own over the first one's
    EXPECT_TRUE(ClaimElsewhere(Folder("a")).answered);
    EXPECT_EQ(asked.count(), 4);
}

TEST_F(SingleInstanceTest, TheSameFolderByAnotherPathIsTheSameFolder) {
    const QString link = folder.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(Folder("a"), link));
    const struct {
        const char* name;
        QString path;
    } spellings[] = {{"link", link},
                     {"dot segments", Folder("b") + QStringLiteral("/../a")},
                     {"trailing slash", Folder("a") + QLatin1Char('/')}};
    SingleInstance first(Folder("a"));
    ASSERT_EQ(first.claim(), Role::First);
    for (const auto& s : spellings) {
        SingleInstance other(s.path);
        EXPECT_EQ(other.key(), first.key()) << s.name;
        EXPECT_EQ(ClaimElsewhere(s.path).role, Role::Second) << s.name;
    }
}

TEST_F(SingleInstanceTest, AnotherFolderRunsAlongside) {
    SingleInstance first(Folder("a"));
    QSignalSpy asked(&first, &SingleInstance::activationRequested);
    ASSERT_EQ(first.claim(), Role::First);
    SingleInstance other(Folder("b"));
    EXPECT_NE(other.key(), first.key());
    EXPECT_EQ(other.claim(), Role::First);
    EXPECT_EQ(asked.count(), 0);
}

TEST_F(SingleInstanceTest, TheFolderIsFreeAgainWhenTheFirstCopyEnds) {
    {
        SingleInstance first(Folder("a"));
        ASSERT_EQ(first.claim(), Role::First);
    }
    SingleInstance next(Folder("a"));
    EXPECT_EQ(next.claim(), Role::First);
    // And it answers in turn.
    EXPECT_TRUE(ClaimElsewhere(Folder("a")).answered);
}

// A copy that crashed leaves its lock and its socket behind; the next start takes both over.
TEST_F(SingleInstanceTest, ALockLeftByACrashedCopyIsTakenOver) {
    SingleInstance probe(Folder("a"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QLockFile lock(probe.lockPath());
        lock.setStaleLockTime(0);
        const bool locked = lock.tryLock(0);
        QFile socket(probe.socketPath());
        const bool made = socket.open(QIODevice::WriteOnly); // a dead socket's file
        _exit(locked && made ? 0 : 1);                       // no unlock: as a crash leaves it
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::exists(probe.lockPath()));

    SingleInstance next(Folder("a"));
    ASSERT_EQ(next.claim(), Role::First);
    EXPECT_TRUE(ClaimElsewhere(Folder("a")).answered) << "the old socket file was not replaced";
}

// A holder that is alive but does not answer (hung, or its socket could not be made) still
// keeps the folder: the later copy ends, and says it had no answer.
TEST_F(SingleInstanceTest, AHolderThatDoesNotAnswerStillKeepsTheFolder) {
    SingleInstance probe(Folder("a"));
    QLockFile held(probe.lockPath());
    held.setStaleLockTime(0);
    ASSERT_TRUE(held.tryLock(0));
    const LaterCopy later = ClaimElsewhere(Folder("a"), 300);
    EXPECT_EQ(later.role, Role::Second);
    EXPECT_FALSE(later.answered);
}

// Without a usable run-time folder of the user's own, the names go to the temporary folder and
// carry the user's id.
TEST_F(SingleInstanceTest, WithoutAPrivateRunTimeFolderTheTemporaryFolderServes) {
    const QByteArray cases[] = {QByteArray(), QByteArray("/nonexistent/run"),
                                QByteArray("/tmp/") + QByteArray(120, 'x')};
    for (const QByteArray& value : cases) {
        qputenv("XDG_RUNTIME_DIR", value);
        SingleInstance copy(Folder("a"));
        EXPECT_TRUE(copy.lockPath().startsWith(QDir::tempPath())) << value.constData();
        EXPECT_TRUE(copy.key().contains(QString::number(getuid()))) << value.constData();
        EXPECT_LE(copy.socketPath().size(), 100);
    }
}

} // namespace
