// The control panel over a real sound server (a private PulseAudio with a null sink): the
// sound-source box lists the server's sources by the descriptions users know, monitors of
// outputs included; a radio button chooses the source Lumitone records from; the slider and a
// configuration's level set Lumitone's own level of it, while the server's default source and
// every source's own volume stay as they were; a server that goes away and comes back has the
// box built anew.
#include "app/ConfigRecord.h"
#include "app/ProgramWindows.h"
#include "platform/SoundChoice.h"
#include "tests/common/TestSupport.h"
#include "tests/testserver/PrivateServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtEndian>

#include <memory>

namespace {

PrivateServer* server = nullptr;

// The second output every case expects beside the server's own: made once per server, so
// also again after a case restarted the server.
void EnsureSecondOutput() {
    if (server->Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
            .out.contains("lumitone_other"))
        return;
    const auto other =
        server->Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                       QStringLiteral("sink_name=lumitone_other"),
                       QStringLiteral("sink_properties=device.description=Второй_выход")});
    ASSERT_EQ(other.exitCode, 0);
}

class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        server = new PrivateServer;
        ASSERT_TRUE(server->Start()) << server->why().toStdString();
    }
    void TearDown() override {
        delete server;
        server = nullptr;
    }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

QString PactlLine(const QStringList& args) {
    return server->Pactl(args).out.trimmed();
}

QString VolumeOf(const QString& source) {
    return PactlLine({QStringLiteral("get-source-volume"), source});
}

class PanelOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        ASSERT_NO_FATAL_FAILURE(EnsureSecondOutput());
        server->Pactl({QStringLiteral("set-default-source"),
                       QString::fromLatin1(PrivateServer::kSink) + ".monitor"});
        for (const char* s : {"lumitone_null.monitor", "lumitone_other.monitor"})
            server->Pactl({QStringLiteral("set-source-volume"), QString::fromLatin1(s),
                           QStringLiteral("80%")});
        // Each case starts with nothing chosen and no level remembered.
        ASSERT_TRUE(config.isValid());
        previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        SoundChoice::Instance().Load();
    }
    void TearDown() override {
        forms.reset();
        QDir::setCurrent(previous);
        qputenv("XDG_CONFIG_HOME", previousConfig);
        SoundChoice::Instance().Load();
    }
    // The server's own settings, which the panel must leave alone.
    static QString ServerSettings() {
        return PactlLine({QStringLiteral("get-default-source")}) + '|' +
               VolumeOf(QStringLiteral("lumitone_null.monitor")) + '|' +
               VolumeOf(QStringLiteral("lumitone_other.monitor"));
    }
    ControlPanel& Open() {
        forms = std::make_unique<ProgramWindows>();
        forms->panel.show();
        return forms->panel;
    }
    QAbstractButton* Button(const QString& caption) const {
        for (QAbstractButton* b : forms->panel.sourceBox->controls())
            if (b->text() == caption) return b;
        return nullptr;
    }

    QTemporaryDir dir, config;
    QString previous;
    QByteArray previousConfig;
    testsupport::MessageBoxCatcher boxes;
    std::unique_ptr<ProgramWindows> forms;
};

TEST_F(PanelOnServer, ListsMonitorsByTheirDescriptions) {
    ControlPanel& f = Open();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    QAbstractButton* monitor = Button(QStringLiteral("Monitor of Lumitone_Null"));
    ASSERT_NE(monitor, nullptr);
    EXPECT_NE(Button(QStringLiteral("Monitor of Второй_выход")), nullptr);
    EXPECT_TRUE(qobject_cast<QRadioButton*>(monitor));
    EXPECT_TRUE(monitor->isChecked()) << "the default source is the one on";
    EXPECT_EQ(f.sourceBox->selectedSource(), monitor->property("Tag").toInt());
    EXPECT_TRUE(f.session().levelBound());
    EXPECT_EQ(f.levelSlider->Max(), 65535);
    // The built-in level 1 leaves Lumitone's level of the source as it was: full.
    EXPECT_EQ(f.levelSlider->Position(), 65535);
    EXPECT_EQ(SoundChoice::Instance().Chosen(), std::string())
        << "showing the default is no choice";
}

TEST_F(PanelOnServer, RadioButtonAndSliderSetLumitonesOwnSourceAndLevel) {
    const QString before = ServerSettings();
    ControlPanel& f = Open();
    QAbstractButton* other = Button(QStringLiteral("Monitor of Второй_выход"));
    ASSERT_NE(other, nullptr);
    other->click();
    EXPECT_EQ(SoundChoice::Instance().Chosen(), "lumitone_other.monitor");
    f.levelSlider->SetPosition(32768);
    EXPECT_EQ(SoundChoice::Instance().Level("lumitone_other.monitor"), 32768);
    EXPECT_EQ(SoundChoice::Instance().Level("lumitone_null.monitor"), 65535);
    EXPECT_EQ(f.session().CurrentConfig.Dynamics, 32768);
    f.close();
    EXPECT_EQ(ServerSettings(), before);
    // The next run finds both.
    forms.reset();
    SoundChoice::Instance().Load();
    ControlPanel& again = Open();
    EXPECT_TRUE(Button(QStringLiteral("Monitor of Второй_выход"))->isChecked());
    EXPECT_EQ(again.levelSlider->Position(), 32768);
    EXPECT_EQ(ServerSettings(), before);
}

TEST_F(PanelOnServer, AConfigurationSetsTheLevel) {
    TConfigRecord r{};
    FillBuiltInConfig(r);
    SetConfigName(r, QStringLiteral("Тихо"));
    r.Dynamics = 6554; // 10 %
    QByteArray file(8, 0);
    qToLittleEndian<int32_t>(1, file.data() + 4);
    file.append(reinterpret_cast<const char*>(&r), sizeof r);
    QFile f(dir.filePath(QStringLiteral("LMT.cng")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    const QString before = ServerSettings();
    Open();
    EXPECT_EQ(SoundChoice::Instance().Level("lumitone_null.monitor"), 6554);
    EXPECT_EQ(ServerSettings(), before);
}

// Restarts the server; the cases after it find the server as the fixture makes it. While it is
// away the box says the source is unavailable; when it is back the box is built anew from the
// new server's sources, without a restart.
TEST_F(PanelOnServer, ServerRestartLeavesThePanelWorking) {
    ControlPanel& f = Open();
    ASSERT_NE(Button(QStringLiteral("Monitor of Второй_выход")), nullptr);
    server->Stop();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return f.sourceBox->sourceUnavailable(); }, 10000));
    EXPECT_TRUE(f.sourceBox->controls().empty());
    EXPECT_TRUE(f.sourceMessage->isVisible());
    EXPECT_FALSE(f.levelSlider->isEnabled());
    f.levelSlider->SetPosition(1000); // nothing to set: changes nothing
    ASSERT_TRUE(server->Start()) << server->why().toStdString();
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return !f.sourceBox->sourceUnavailable() && !f.sourceBox->controls().empty(); },
        10000));
    EXPECT_FALSE(f.sourceMessage->isVisible());
    // Its second output is not on the new server.
    EXPECT_EQ(Button(QStringLiteral("Monitor of Второй_выход")), nullptr);
    QAbstractButton* monitor = Button(QStringLiteral("Monitor of Lumitone_Null"));
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(monitor->isChecked());
    f.levelSlider->SetPosition(32768);
    EXPECT_EQ(SoundChoice::Instance().Level("lumitone_null.monitor"), 32768);
    f.close();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("LMT.cng"))));
}

} // namespace
