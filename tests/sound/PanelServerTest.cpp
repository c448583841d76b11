// The control panel over a real sound server (a private PulseAudio with a null sink): the
// sound-source box lists the server's sources by the descriptions users know, monitors of
// outputs included; a radio button makes its source the server's default; the slider and a
// configuration's level set the source's volume; a server that goes away and comes back
// leaves the panel working.
#include "app/ConfigRecord.h"
#include "app/ProgramWindows.h"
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
    }
    void TearDown() override {
        forms.reset();
        QDir::setCurrent(previous);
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

    QTemporaryDir dir;
    QString previous;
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
    // The built-in level 1 left the source as the server has it; the slider shows it.
    EXPECT_TRUE(VolumeOf(QStringLiteral("lumitone_null.monitor")).contains("80%"));
    EXPECT_NEAR(f.levelSlider->Position(), 65535 * 0.8, 2);
}

TEST_F(PanelOnServer, RadioButtonChoosesTheDefaultSourceAndTheSliderItsVolume) {
    ControlPanel& f = Open();
    QAbstractButton* other = Button(QStringLiteral("Monitor of Второй_выход"));
    ASSERT_NE(other, nullptr);
    other->click();
    EXPECT_EQ(PactlLine({QStringLiteral("get-default-source")}),
              QStringLiteral("lumitone_other.monitor"));
    f.levelSlider->SetPosition(32768);
    EXPECT_TRUE(VolumeOf(QStringLiteral("lumitone_other.monitor")).contains("50%"))
        << VolumeOf(QStringLiteral("lumitone_other.monitor")).toStdString();
    EXPECT_TRUE(VolumeOf(QStringLiteral("lumitone_null.monitor")).contains("80%"));
    EXPECT_EQ(f.session().CurrentConfig.Dynamics, 32768);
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
    Open();
    EXPECT_TRUE(VolumeOf(QStringLiteral("lumitone_null.monitor")).contains("10%"))
        << VolumeOf(QStringLiteral("lumitone_null.monitor")).toStdString();
}

// Restarts the server; the cases after it find the server as the fixture makes it.
TEST_F(PanelOnServer, ServerRestartLeavesThePanelWorking) {
    ControlPanel& f = Open();
    QAbstractButton* other = Button(QStringLiteral("Monitor of Второй_выход"));
    QAbstractButton* monitor = Button(QStringLiteral("Monitor of Lumitone_Null"));
    ASSERT_NE(other, nullptr);
    ASSERT_NE(monitor, nullptr);
    server->Stop();
    other->click();
    f.levelSlider->SetPosition(1000);
    monitor->click();
    ASSERT_TRUE(server->Start()) << server->why().toStdString();
    other->click(); // its sink is not on the new server
    monitor->click();
    f.levelSlider->SetPosition(32768);
    EXPECT_TRUE(VolumeOf(QStringLiteral("lumitone_null.monitor")).contains("50%"))
        << VolumeOf(QStringLiteral("lumitone_null.monitor")).toStdString();
    f.close();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("LMT.cng"))));
}

} // namespace
