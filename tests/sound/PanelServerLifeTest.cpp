// The control panel over the real mixer and capture, on PulseAudio and on PipeWire, while the
// server comes late, goes, comes back and freezes: the panel is started before the server and
// fills its sound-source box when the server appears; the server killed and started again with
// the panel open makes the box say the source is unavailable and Start say why, then work
// again; a frozen server never holds the panel up. Each part ends with a session that hears a
// tone played into the server.
#include "app/ProgramWindows.h"
#include "platform/SoundChoice.h"
#include "tests/common/TestSound.h"
#include "tests/common/TestSupport.h"
#include "tests/sound/OnServer.h"

#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

namespace {

using servertest::OnServer;
using testsupport::MessageBoxCatcher;
using testsupport::PumpUntil;

class PanelLife : public OnServer {
protected:
    void SetUp() override {
        OnServer::SetUp();
        ASSERT_TRUE(work.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(work.path());
        previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toUtf8());
        SoundChoice::Instance().Load();
        link = work.filePath(QStringLiteral("native"));
        ASSERT_TRUE(testsupport::WriteSquareWav(Wav("life-tone.wav"), 12000, 100, 60.0));
    }
    void TearDown() override {
        windows.reset();
        if (player) {
            player->kill();
            player->waitForFinished();
        }
        QDir::setCurrent(previousDir);
        qputenv("XDG_CONFIG_HOME", previousConfig);
        SoundChoice::Instance().Load();
        if (server && !server->Running()) server->Start();
        if (server) qputenv("PULSE_SERVER", (QStringLiteral("unix:") + server->Socket()).toUtf8());
    }

    // The program reaches the server at one fixed address, as a user's server answers at the
    // same place after a restart: a link that each start points at the new socket.
    bool StartServer() {
        if (!server->Running() && !server->Start()) {
            ADD_FAILURE() << server->why().toStdString();
            return false;
        }
        QFile::remove(link);
        if (!QFile::link(server->Socket(), link)) return false;
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + link).toUtf8());
        player = server->Play(Wav("life-tone.wav"));
        return true;
    }
    void StopServer(int signal) {
        if (player) {
            player->kill();
            player->waitForFinished();
            player.reset();
        }
        server->Stop(signal);
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + link).toUtf8());
    }

    ControlPanel& Open() {
        windows = std::make_unique<ProgramWindows>();
        windows->panel.show();
        return windows->panel;
    }
    ControlPanel& panel() { return windows->panel; }

    bool BoxFilled() {
        return panel().startButton->isEnabled() && !panel().sourceBox->controls().empty() &&
               panel().session().levelBound() && !panel().sourceMessage->isVisible() &&
               !panel().sourceBox->sourceUnavailable();
    }

    // Presses Start and listens until the tone is heard (or ten seconds pass), then Esc; success
    // when the pattern showed and at least 30 frames were made of the server's buffers, one of
    // them loud (a level above 2).
    ::testing::AssertionResult SessionHearsTheTone() {
        bool shown = false;
        int frames = 0;
        int32_t maxLevel = 0;
        PatternSession& s = panel().session();
        const QMetaObject::Connection counting =
            QObject::connect(&s, &PatternSession::frameDrawn, [&] {
                ++frames;
                maxLevel = std::max(maxLevel, s.Analysis.Level);
            });
        QTimer::singleShot(0, &windows->patternWindow, [&] {
            shown = windows->patternWindow.isVisible();
            PumpUntil([&] { return frames >= 30 && maxLevel > 2; }, 10000);
            windows->patternWindow.close();
        });
        panel().onStartReleased();
        QObject::disconnect(counting);
        if (shown && frames >= 30 && maxLevel > 2) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pattern shown " << shown << ", " << frames
                                             << " frames, loudest level " << maxLevel;
    }

    QTemporaryDir work;
    QString previousDir, link;
    QByteArray previousConfig;
    std::unique_ptr<QProcess> player;
    std::unique_ptr<ProgramWindows> windows;
};
ON_BOTH_SERVERS(PanelLife);

TEST_P(PanelLife, StartedBeforeTheServerThenKilledAndStartedAgainWithThePanelOpen) {
    StopServer(SIGTERM);
    MessageBoxCatcher boxes;
    ControlPanel& f = Open();
    // No server: the box says so, Start and the level wait for one.
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("В системе отсутствует микшер звука.")});
    EXPECT_FALSE(f.startButton->isEnabled());
    EXPECT_FALSE(f.levelSlider->isEnabled());
    EXPECT_TRUE(f.sourceMessage->isVisible());
    EXPECT_TRUE(f.sourceBox->controls().empty());

    // The server comes: the box fills, the level is bound, Start works, without a restart.
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(PumpUntil([&] { return BoxFilled(); }, 15000));
    EXPECT_TRUE(f.levelSlider->isEnabled());
    EXPECT_TRUE(f.sensitivitySlider->isEnabled());
    boxes.clear();
    EXPECT_TRUE(SessionHearsTheTone()) << "when the server came";
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();

    // Killed with the panel open: the box says the source is unavailable, Start says why and
    // starts nothing.
    StopServer(SIGKILL);
    ASSERT_TRUE(PumpUntil([&] { return f.sourceBox->sourceUnavailable(); }, 10000));
    EXPECT_TRUE(f.sourceMessage->isVisible());
    EXPECT_EQ(f.sourceMessage->text(),
              QStringLiteral("Источник звука недоступен: нет связи со звуковым сервером."));
    EXPECT_TRUE(f.sourceBox->controls().empty());
    EXPECT_FALSE(f.levelSlider->isEnabled());
    bool patternShown = false;
    QTimer::singleShot(0, &windows->patternWindow, [&] {
        patternShown = windows->patternWindow.isVisible();
        windows->patternWindow.close();
    });
    f.onStartReleased();
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith(QStringLiteral("Сеанс не начат")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(patternShown);
    EXPECT_TRUE(f.session().CaptureStopped);

    // Back again: the box is filled anew and a session hears the tone.
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(PumpUntil([&] { return BoxFilled(); }, 15000));
    boxes.clear();
    EXPECT_TRUE(SessionHearsTheTone()) << "after the server came back";
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
}

// A frozen server holds nothing up: a radio button clicked and the slider moved meanwhile take
// effect at once and are what the box shows when it answers again; a session started while it
// is frozen shows its window and ends on Esc with no message, and the next one hears the tone.
TEST_P(PanelLife, AFrozenServerHoldsUpNeitherTheBoxNorStart) {
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(server->AddSource(QStringLiteral("lumitone_life_mic")));
    MessageBoxCatcher boxes;
    ControlPanel& f = Open();
    ASSERT_TRUE(
        PumpUntil([&] { return BoxFilled() && f.sourceBox->controls().size() >= 2; }, 15000));
    boxes.clear(); // the panel may have been opened while the server was still starting
    QAbstractButton* other = nullptr;
    for (QAbstractButton* b : f.sourceBox->controls())
        if (!b->isChecked()) other = b;
    ASSERT_NE(other, nullptr);

    server->Freeze(true);
    other->click();
    f.levelSlider->SetPosition(20000);
    bool shownWhileFrozen = false;
    QTimer::singleShot(0, &windows->patternWindow, [&] {
        shownWhileFrozen = windows->patternWindow.isVisible();
        windows->patternWindow.close();
    });
    f.onStartReleased();
    const QStringList boxesWhileFrozen = boxes.texts();
    server->Freeze(false);

    EXPECT_TRUE(shownWhileFrozen);
    EXPECT_TRUE(boxesWhileFrozen.isEmpty()) << boxesWhileFrozen.join('|').toStdString();
    EXPECT_TRUE(other->isChecked());
    EXPECT_EQ(f.sourceBox->selectedSource(), other->property("Tag").toInt());
    EXPECT_EQ(f.levelSlider->Position(), 20000);
    // After the server answers again the box still shows the source chosen while it was frozen:
    // the state the mixer reports.
    ASSERT_TRUE(f.sourceBox->sourceListControl());
    f.sourceBox->onControlChanged(f.sourceBox->sourceListControl()->dwControlID);
    QCoreApplication::processEvents();
    EXPECT_TRUE(other->isChecked());
    EXPECT_EQ(f.sourceBox->selectedSource(), other->property("Tag").toInt());

    // Back on the monitor (which carries the tone), a session hears it.
    for (QAbstractButton* b : f.sourceBox->controls())
        if (b->text().startsWith(QStringLiteral("Monitor of"))) b->click();
    EXPECT_TRUE(SessionHearsTheTone()) << "after the server thawed";
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    const QString modules =
        server->Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")})
            .out;
    for (const QString& line : modules.split('\n', Qt::SkipEmptyParts))
        if (line.contains(QStringLiteral("lumitone_life_mic")))
            server->Pactl({QStringLiteral("unload-module"), line.section('\t', 0, 0)});
}

// Sources plugged in and out while the panel is open: an output's monitor comes into the box
// and leaves it without a restart, while a session goes on recording with the same stream from
// the chosen source at the level set; the server's default source is left alone. A chosen
// source unplugged leaves the default source shown on.
TEST_P(PanelLife, SourcesPluggedInAndOutComeAndGoInTheBox) {
    ASSERT_TRUE(StartServer());
    auto pactl = [this](const QStringList& args) { return server->Pactl(args).out.trimmed(); };
    auto loadSink = [&](const char* name, const char* description) {
        bool ok = false;
        const int module = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                  QStringLiteral("sink_name=") + QLatin1String(name),
                                  QStringLiteral("sink_properties=device.description=") +
                                      QLatin1String(description)})
                               .toInt(&ok);
        EXPECT_TRUE(ok) << "load-module " << name;
        return ok ? module : -1;
    };
    auto unload = [&](int module) {
        pactl({QStringLiteral("unload-module"), QString::number(module)});
    };
    // A source's description, as the box shows it.
    auto description = [&](const QString& source) {
        const QString all = pactl({QStringLiteral("list"), QStringLiteral("sources")});
        for (const QString& block : all.split(QStringLiteral("Source #"))) {
            if (!block.contains(QStringLiteral("Name: ") + source + '\n')) continue;
            for (const QString& raw : block.split('\n'))
                if (raw.trimmed().startsWith(QStringLiteral("Description: ")))
                    return raw.trimmed().mid(13);
        }
        return QString();
    };
    // The number of Lumitone's recording stream on the server, or -1.
    auto ourStream = [&] {
        const QString all = pactl({QStringLiteral("list"), QStringLiteral("source-outputs")});
        for (const QString& block : all.split(QStringLiteral("Source Output #")))
            if (block.contains(QStringLiteral("application.name = \"Lumitone capture\"")))
                return block.section('\n', 0, 0).trimmed().toInt();
        return -1;
    };

    // The desktop's default source is another output's monitor; the user records the monitor
    // of the output the tone plays into.
    const int kept = loadSink("lumitone_kept", "Kept");
    ASSERT_GE(kept, 0);
    const QString nullMonitor = QString::fromLatin1(PrivateServer::kSink) + ".monitor";
    pactl({QStringLiteral("set-default-source"), QStringLiteral("lumitone_kept.monitor")});
    struct Restore {
        std::function<void()> run;
        ~Restore() { run(); }
    } restore{[&] {
        unload(kept);
        pactl({QStringLiteral("set-default-source"), nullMonitor});
    }};
    const QString defaultSource = pactl({QStringLiteral("get-default-source")});
    ASSERT_EQ(defaultSource, QStringLiteral("lumitone_kept.monitor"));
    const QString chosenCaption = description(nullMonitor),
                  keptCaption = description(defaultSource);
    ASSERT_FALSE(chosenCaption.isEmpty());

    MessageBoxCatcher boxes;
    ControlPanel& f = Open();
    auto button = [&](const QString& caption) -> QAbstractButton* {
        for (QAbstractButton* b : f.sourceBox->controls())
            if (b->text() == caption) return b;
        return nullptr;
    };
    auto checkedCaption = [&] {
        for (QAbstractButton* b : f.sourceBox->controls())
            if (b->isChecked()) return b->text();
        return QString();
    };
    ASSERT_TRUE(PumpUntil(
        [&] { return BoxFilled() && button(chosenCaption) && button(keptCaption); }, 15000));
    boxes.clear(); // the panel may have been opened while the server was still starting
    button(chosenCaption)->click();
    f.levelSlider->SetPosition(60000); // a level at which the tone is loud enough to be heard
    ASSERT_EQ(checkedCaption(), chosenCaption);

    // Plugged in and out during a session, which hears the tone throughout with one stream.
    const QString pluggedCaption = QStringLiteral("Monitor of Plugged");
    struct Seen {
        bool shown = false, cameIn = false, wentOut = false;
        int streamBefore = -1, streamIn = -1, streamOut = -1;
        QString checkedIn, checkedOut;
        int levelIn = -1, levelOut = -1;
        bool heardBefore = false, heardIn = false, heardOut = false;
    } seen;
    int frames = 0;
    int32_t maxLevel = 0;
    PatternSession& session = f.session();
    const QMetaObject::Connection counting =
        QObject::connect(&session, &PatternSession::frameDrawn, [&] {
            ++frames;
            maxLevel = std::max(maxLevel, session.Analysis.Level);
        });
    auto hears = [&] {
        frames = 0;
        maxLevel = 0;
        return PumpUntil([&] { return frames >= 30 && maxLevel > 2; }, 10000);
    };
    QTimer::singleShot(0, &windows->patternWindow, [&] {
        seen.shown = windows->patternWindow.isVisible();
        seen.heardBefore = hears();
        seen.streamBefore = ourStream();
        const int plugged = loadSink("lumitone_plugged", "Plugged");
        seen.cameIn = PumpUntil([&] { return button(pluggedCaption) != nullptr; }, 10000);
        seen.checkedIn = checkedCaption();
        seen.levelIn = f.levelSlider->Position();
        seen.heardIn = hears();
        seen.streamIn = ourStream();
        unload(plugged);
        seen.wentOut = PumpUntil([&] { return button(pluggedCaption) == nullptr; }, 10000);
        seen.checkedOut = checkedCaption();
        seen.levelOut = f.levelSlider->Position();
        seen.heardOut = hears();
        seen.streamOut = ourStream();
        windows->patternWindow.close();
    });
    f.onStartReleased();
    QObject::disconnect(counting);
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.cameIn) << "the plugged output's monitor did not come into the box";
    EXPECT_TRUE(seen.wentOut) << "the unplugged output's monitor stayed in the box";
    EXPECT_TRUE(seen.heardBefore && seen.heardIn && seen.heardOut)
        << seen.heardBefore << seen.heardIn << seen.heardOut << ", last: " << frames
        << " frames, loudest level " << maxLevel;
    EXPECT_GE(seen.streamBefore, 0);
    EXPECT_EQ(seen.streamIn, seen.streamBefore) << "the capture was started again";
    EXPECT_EQ(seen.streamOut, seen.streamBefore) << "the capture was started again";
    EXPECT_EQ(seen.checkedIn, chosenCaption);
    EXPECT_EQ(seen.checkedOut, chosenCaption);
    EXPECT_EQ(seen.levelIn, 60000);
    EXPECT_EQ(seen.levelOut, 60000);
    EXPECT_EQ(session.CurrentConfig.Dynamics, 60000);
    EXPECT_EQ(SoundChoice::Instance().Chosen(), nullMonitor.toStdString());
    EXPECT_EQ(pactl({QStringLiteral("get-default-source")}), defaultSource);

    // The chosen source unplugged: the default source is the one on, and shown.
    const int plugged = loadSink("lumitone_plugged", "Plugged");
    ASSERT_TRUE(PumpUntil([&] { return button(pluggedCaption) != nullptr; }, 10000));
    button(pluggedCaption)->click();
    EXPECT_EQ(checkedCaption(), pluggedCaption);
    unload(plugged);
    ASSERT_TRUE(PumpUntil([&] { return button(pluggedCaption) == nullptr; }, 10000));
    EXPECT_EQ(checkedCaption(), keptCaption);
    ASSERT_NE(button(keptCaption), nullptr);
    EXPECT_EQ(f.sourceBox->selectedSource(), button(keptCaption)->property("Tag").toInt());
    EXPECT_TRUE(f.session().levelBound());
    EXPECT_EQ(pactl({QStringLiteral("get-default-source")}), defaultSource);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
}

} // namespace
