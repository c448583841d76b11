// The mixer layer against a real sound server, on PulseAudio and on PipeWire: the server's
// sources (monitors included) as the list control's items; choosing one and setting its level
// change Lumitone's own recording (its stream's source and volume, read back with pactl) and
// leave the server's default source and every source's volume alone; the choice and the levels
// are remembered; names and item identity; a server that stops answering, goes and comes back.
#include "platform/Mixer.h"
#include "platform/SoundChoice.h"
#include "sound/WaveCapture.h"
#include "tests/common/TestSound.h"
#include "tests/common/TestSupport.h"
#include "tests/sound/CaptureSession.h"
#include "tests/sound/OnServer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

using servertest::OnServer;
using testsupport::PumpUntil;

class Mixer : public OnServer {};
ON_BOTH_SERVERS(Mixer);

// The server's sources as pactl lists them: index -> name.
std::map<uint32_t, QString> PactlSources(const PrivateServer& server) {
    std::map<uint32_t, QString> out;
    const auto r =
        server.Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split('\t');
        if (f.size() >= 2) out[f[0].toUInt()] = f[1];
    }
    return out;
}

QString PactlLine(const PrivateServer& server, const QStringList& args) {
    return server.Pactl(args).out.trimmed();
}

// Loads a module, returning its number for unloading (or -1).
int LoadModule(const PrivateServer& server, const QStringList& args) {
    const auto r = server.Pactl(QStringList{QStringLiteral("load-module")} + args);
    bool ok = false;
    const int module = r.out.trimmed().toInt(&ok);
    if (r.exitCode != 0 || !ok)
        ADD_FAILURE() << "pactl load-module " << args.join(' ').toStdString() << ": "
                      << r.out.toStdString();
    return r.exitCode == 0 && ok ? module : -1;
}

void UnloadModule(const PrivateServer& server, int module) {
    server.Pactl({QStringLiteral("unload-module"), QString::number(module)});
}

// The list control's item names, read with whole-name records.
std::vector<QString> ItemNames(MIXERCONTROL* mux) {
    MIXERLINE dest{};
    dest.cbStruct = 168;
    if (mixerGetLineInfoA(0, &dest, MIXER_GETLINEINFOF_DESTINATION) != 0) return {};
    MIXERLINECONTROLS q{24, dest.dwLineID, MIXERCONTROL_CONTROLTYPE_MUX, 1, 148, mux};
    if (mixerGetLineControlsA(0, &q, MIXER_GETLINECONTROLSF_ONEBYTYPE) != 0) return {};
    std::vector<MIXERCONTROLDETAILS_LISTTEXT> names(mux->cMultipleItems);
    MIXERCONTROLDETAILS det{
        24,          mux->dwControlID, 1, mux->cMultipleItems, sizeof(MIXERCONTROLDETAILS_LISTTEXT),
        names.data()};
    if (mixerGetControlDetailsA(0, &det, MIXER_GETCONTROLDETAILSF_LISTTEXT) != 0) return {};
    std::vector<QString> out;
    for (const auto& n : names)
        out.push_back(QString::fromUtf8(n.szName, qsizetype(strnlen(n.szName, sizeof n.szName))));
    return out;
}

int ItemOf(const std::vector<QString>& names, const QString& name) {
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// Pumps events until the mixer, opened afresh, lists as many sources as pactl does: the picture
// the mixer answers from follows the server's change events.
bool MixerHasServersSources(const PrivateServer& server) {
    return PumpUntil(
        [&] {
            HMIXER h = 0;
            if (mixerOpen(&h, 0, 0, 0, 0) != 0) return false;
            MIXERCONTROL m{};
            const size_t n = ItemNames(&m).size();
            mixerClose(h);
            return n == PactlSources(server).size();
        },
        10000);
}

MMRESULT Choose(const MIXERCONTROL& mux, int item) {
    std::vector<uint32_t> choice(mux.cMultipleItems, 0);
    choice.at(static_cast<size_t>(item)) = 1;
    MIXERCONTROLDETAILS det{24, mux.dwControlID, 1, mux.cMultipleItems, 4, choice.data()};
    return mixerSetControlDetails(0, &det, MIXER_SETCONTROLDETAILSF_VALUE);
}

// The VOLUME control of item k's source line.
uint32_t VolumeOf(int item) {
    MIXERLINE src{};
    src.cbStruct = 168;
    src.dwSource = static_cast<uint32_t>(item);
    if (mixerGetLineInfoA(0, &src, MIXER_GETLINEINFOF_SOURCE) != 0) return 0;
    MIXERCONTROL volume{};
    MIXERLINECONTROLS q{24, src.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, 1, 148, &volume};
    return mixerGetLineControlsA(0, &q, MIXER_GETLINECONTROLSF_ONEBYTYPE) == 0 ? volume.dwControlID
                                                                               : 0;
}

// The level of the item's source, or -1 when it cannot be read.
int64_t LevelOf(int item) {
    uint32_t v = 0;
    MIXERCONTROLDETAILS d{24, VolumeOf(item), 1, 0, 4, &v};
    return mixerGetControlDetailsA(0, &d, MIXER_GETCONTROLDETAILSF_VALUE) == 0 ? int64_t(v) : -1;
}

MMRESULT SetLevelOf(int item, uint32_t level) {
    MIXERCONTROLDETAILS d{24, VolumeOf(item), 1, 0, 4, &level};
    return mixerSetControlDetails(0, &d, MIXER_SETCONTROLDETAILSF_VALUE);
}

// The item that is on, or -1.
int OnItem(const MIXERCONTROL& mux) {
    std::vector<uint32_t> states(mux.cMultipleItems);
    MIXERCONTROLDETAILS d{24, mux.dwControlID, 1, mux.cMultipleItems, 4, states.data()};
    if (mixerGetControlDetailsA(0, &d, MIXER_GETCONTROLDETAILSF_VALUE) != 0) return -1;
    if (std::count(states.begin(), states.end(), 1u) != 1) return -1;
    return static_cast<int>(std::find(states.begin(), states.end(), 1u) - states.begin());
}

// Lumitone's recording stream as the server shows it: the name of the source it records from
// and its volume line; empty when there is none.
struct OurStream {
    QString source;
    QString volume;
};
OurStream StreamOnServer(const PrivateServer& server) {
    const std::map<uint32_t, QString> sources = PactlSources(server);
    const QString all =
        server.Pactl({QStringLiteral("list"), QStringLiteral("source-outputs")}).out;
    for (const QString& block : all.split(QStringLiteral("Source Output #"))) {
        if (!block.contains(QStringLiteral("application.name = \"Lumitone capture\""))) continue;
        OurStream out;
        for (const QString& raw : block.split('\n')) {
            const QString line = raw.trimmed();
            if (line.startsWith(QStringLiteral("Source: "))) {
                const auto it = sources.find(line.mid(8).toUInt());
                if (it != sources.end()) out.source = it->second;
            } else if (line.startsWith(QStringLiteral("Volume: "))) {
                out.volume = line;
            }
        }
        return out;
    }
    return {};
}

// Waits (pumping events, ten seconds at most) until Lumitone's stream records from source at a
// volume that pactl shows as percent ("50%"); says where the stream was last seen if it does not.
::testing::AssertionResult StreamReaches(const PrivateServer& server, const QString& source,
                                         const QString& percent) {
    OurStream s;
    if (PumpUntil(
            [&] {
                s = StreamOnServer(server);
                return s.source == source && s.volume.contains(percent);
            },
            10000))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the stream is on \"" << s.source.toStdString() << "\": " << s.volume.toStdString();
}

// A source's own volume line, as pactl prints it.
QString SourceVolume(const PrivateServer& server, const QString& source) {
    return PactlLine(server, {QStringLiteral("get-source-volume"), source});
}

// Points the settings file at a fresh folder for one test and reads it there.
class FreshSettings {
public:
    FreshSettings() {
        previous_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
        SoundChoice::Instance().Load();
    }
    ~FreshSettings() {
        qputenv("XDG_CONFIG_HOME", previous_);
        SoundChoice::Instance().Load();
    }
    QString File() const { return dir_.filePath(QStringLiteral("lumitone/sound.conf")); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

TEST_P(Mixer, ChoosingASourceAndItsLevelMovesOurStreamAndLeavesTheServerAlone) {
    FreshSettings settings;
    const QString monitor = QString::fromLatin1(PrivateServer::kSink) + ".monitor";
    const QString mic = QStringLiteral("lumitone_mic");
    if (!server->Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")})
             .out.contains(mic)) {
        ASSERT_TRUE(server->AddSource(mic));
    }
    for (const QString& source : {monitor, mic})
        ASSERT_EQ(
            server->Pactl({QStringLiteral("set-source-volume"), source, QStringLiteral("80%")})
                .exitCode,
            0);
    const QString volumeBefore = SourceVolume(*server, mic);
    const QString monitorBefore = SourceVolume(*server, monitor);
    const std::map<uint32_t, QString> sources = PactlSources(*server);
    ASSERT_TRUE(MixerHasServersSources(*server));

    HMIXER handle = 0;
    ASSERT_EQ(mixerOpen(&handle, 0, 0, 0, 0), 0u);
    MIXERCONTROL mux{};
    const std::vector<QString> names = ItemNames(&mux);
    ASSERT_EQ(names.size(), sources.size());
    // Item k is the source of index order k; its line has a level and nothing else.
    int monitorItem = -1, micItem = -1;
    for (uint32_t k = 0; k < mux.cMultipleItems; ++k) {
        const QString name = std::next(sources.begin(), k)->second;
        MIXERLINE src{};
        src.cbStruct = 168;
        src.dwSource = k;
        ASSERT_EQ(mixerGetLineInfoA(0, &src, MIXER_GETLINEINFOF_SOURCE), 0u);
        EXPECT_EQ(src.cControls, 1u);
        MIXERCONTROL mute{};
        MIXERLINECONTROLS qm{24, src.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE, 1, 148, &mute};
        EXPECT_NE(mixerGetLineControlsA(0, &qm, MIXER_GETLINECONTROLSF_ONEBYTYPE), 0u);
        if (name == monitor) {
            monitorItem = static_cast<int>(k);
            EXPECT_EQ(src.dwComponentType, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
        }
        if (name == mic) micItem = static_cast<int>(k);
    }
    ASSERT_GE(monitorItem, 0);
    ASSERT_GE(micItem, 0);
    // Nothing chosen yet: the default source is the one on, at the full level.
    EXPECT_EQ(OnItem(mux), monitorItem);
    EXPECT_EQ(LevelOf(micItem), 65535);

    ASSERT_EQ(Choose(mux, micItem), 0u);
    EXPECT_EQ(OnItem(mux), micItem);
    ASSERT_EQ(SetLevelOf(micItem, 32768), 0u);
    EXPECT_EQ(LevelOf(micItem), 32768);

    // A session records from the chosen source, its stream at the chosen level.
    WaveCapture capture;
    CaptureSession session(capture);
    session.Start();
    EXPECT_TRUE(StreamReaches(*server, mic, QStringLiteral("50%")));
    // Levels and choices made while it runs reach it at once.
    ASSERT_EQ(SetLevelOf(micItem, 16384), 0u);
    EXPECT_TRUE(PumpUntil([&] {
        return StreamOnServer(*server).volume.contains(QStringLiteral("25%"));
    })) << StreamOnServer(*server).volume.toStdString();
    ASSERT_EQ(SetLevelOf(monitorItem, 45875), 0u); // 70 %
    ASSERT_EQ(Choose(mux, monitorItem), 0u);
    EXPECT_TRUE(StreamReaches(*server, monitor, QStringLiteral("70%")));
    // The monitor carries what is played: the session captures it.
    const QString wav = Wav("mixer-tone.wav");
    ASSERT_TRUE(testsupport::WriteSquareWav(wav, 12000, 100, 2.0));
    auto player = server->Play(wav);
    EXPECT_TRUE(PumpUntil(
        [&] {
            for (const CapturedBuffer& b : session.buffers)
                if (*std::max_element(b.samples.begin(), b.samples.end()) > 1000) return true;
            return false;
        },
        10000));
    session.End();
    ASSERT_TRUE(PumpUntil([&] { return session.closes == 1; }));
    player->waitForFinished(10000);
    EXPECT_EQ(mixerClose(handle), 0u);

    // The server's own settings are as they were.
    EXPECT_EQ(PactlLine(*server, {QStringLiteral("get-default-source")}), monitor);
    EXPECT_EQ(SourceVolume(*server, mic), volumeBefore);
    EXPECT_EQ(SourceVolume(*server, monitor), monitorBefore);
    EXPECT_EQ(PactlLine(*server, {QStringLiteral("get-source-mute"), mic}),
              QStringLiteral("Mute: no"));
}

// The module that made the source name, or -1.
int ModuleOf(const PrivateServer& server, const QString& name) {
    const QString all =
        server.Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")})
            .out;
    for (const QString& line : all.split('\n', Qt::SkipEmptyParts))
        if (line.contains(QStringLiteral("_name=") + name)) return line.section('\t', 0, 0).toInt();
    return -1;
}

// The choice and the levels outlive the mixer (a new run opens it again and reads the file); a
// remembered source that is gone gives way to the default source, and is taken again when it
// comes back.
TEST_P(Mixer, TheChoiceAndTheLevelsAreRememberedAndAGoneSourceFallsBackToTheDefault) {
    FreshSettings settings;
    const QString monitor = QString::fromLatin1(PrivateServer::kSink) + ".monitor";
    const QString mic = QStringLiteral("lumitone_mic2");
    ASSERT_TRUE(server->AddSource(mic));
    ASSERT_TRUE(MixerHasServersSources(*server));
    HMIXER handle = 0;
    ASSERT_EQ(mixerOpen(&handle, 0, 0, 0, 0), 0u);
    MIXERCONTROL mux{};
    ItemNames(&mux);
    const std::map<uint32_t, QString> sources = PactlSources(*server);
    auto itemOfSource = [&](const QString& name) {
        int k = 0;
        for (const auto& [index, n] : sources) {
            if (n == name) return k;
            ++k;
        }
        return -1;
    };
    const int micItem = itemOfSource(mic), monitorItem = itemOfSource(monitor);
    ASSERT_GE(micItem, 0);
    ASSERT_GE(monitorItem, 0);
    ASSERT_EQ(Choose(mux, micItem), 0u);
    ASSERT_EQ(SetLevelOf(micItem, 20000), 0u);
    ASSERT_EQ(SetLevelOf(monitorItem, 30000), 0u);
    EXPECT_EQ(mixerClose(handle), 0u);
    QFile file(settings.File());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << settings.File().toStdString();
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains(mic.toUtf8())) << text.toStdString();
    EXPECT_TRUE(text.contains("20000")) << text.toStdString();

    // What this run holds is forgotten; the next open reads the file.
    SoundChoice::Instance().Choose(std::string());
    SoundChoice::Instance().SetLevel(mic.toStdString(), 1);
    SoundChoice::Instance().Load();
    ASSERT_EQ(mixerOpen(&handle, 0, 0, 0, 0), 0u);
    ItemNames(&mux);
    EXPECT_EQ(OnItem(mux), micItem);
    EXPECT_EQ(LevelOf(micItem), 20000);
    EXPECT_EQ(LevelOf(monitorItem), 30000);
    EXPECT_EQ(mixerClose(handle), 0u);

    // The remembered source is unplugged: the default source is on, and a session records from
    // it at its own level.
    const int module = ModuleOf(*server, mic);
    ASSERT_GE(module, 0);
    UnloadModule(*server, module);
    ASSERT_TRUE(MixerHasServersSources(*server));
    ASSERT_EQ(mixerOpen(&handle, 0, 0, 0, 0), 0u);
    const std::vector<QString> without = ItemNames(&mux);
    const int on = OnItem(mux);
    ASSERT_GE(on, 0);
    EXPECT_EQ(LevelOf(on), 30000); // the monitor, the default
    WaveCapture capture;
    CaptureSession session(capture);
    session.Start();
    EXPECT_TRUE(StreamReaches(*server, monitor, QStringLiteral("46%")));
    session.End();
    ASSERT_TRUE(PumpUntil([&] { return session.closes == 1; }));
    EXPECT_EQ(mixerClose(handle), 0u);
    EXPECT_EQ(SoundChoice::Instance().Chosen(), mic.toStdString()) << "still remembered";

    // Plugged in again, it is the one on.
    ASSERT_TRUE(server->AddSource(mic));
    ASSERT_TRUE(PumpUntil([&] {
        MIXERCONTROL m{};
        mixerOpen(&handle, 0, 0, 0, 0);
        const std::vector<QString> now = ItemNames(&m);
        const int item = OnItem(m);
        mixerClose(handle);
        return now.size() == sources.size() && item >= 0 && item != on;
    }));
    EXPECT_EQ(PactlLine(*server, {QStringLiteral("get-default-source")}), monitor);
    UnloadModule(*server, ModuleOf(*server, mic));
}

// Until the user chooses, the item that is on follows the server's default source, and the
// panel is told.
TEST_P(Mixer, WithNothingChosenTheItemOnFollowsTheDefaultSource) {
    FreshSettings settings;
    const QString monitor = QString::fromLatin1(PrivateServer::kSink) + ".monitor";
    const QString mic = QStringLiteral("lumitone_mic3");
    ASSERT_TRUE(server->AddSource(mic));
    ASSERT_TRUE(MixerHasServersSources(*server));
    HMIXER handle = 0;
    ASSERT_EQ(mixerOpen(&handle, 0, 0, 0, 0), 0u);
    MIXERCONTROL mux{};
    const std::vector<QString> names = ItemNames(&mux);
    const int before = OnItem(mux);
    ASSERT_GE(before, 0);
    QSignalSpy told(mixerWatch(), &MixerWatch::controlChanged);
    ASSERT_EQ(server->Pactl({QStringLiteral("set-default-source"), mic}).exitCode, 0);
    EXPECT_TRUE(PumpUntil([&] { return OnItem(mux) >= 0 && OnItem(mux) != before; }, 10000));
    EXPECT_TRUE(PumpUntil([&] { return !told.isEmpty(); }));
    EXPECT_EQ(SoundChoice::Instance().Chosen(), std::string()) << "following is no choice";
    server->Pactl({QStringLiteral("set-default-source"), monitor});
    EXPECT_TRUE(PumpUntil([&] { return OnItem(mux) == before; }, 10000));
    mixerClose(handle);
    UnloadModule(*server, ModuleOf(*server, mic));
}

// Cyrillic names (two bytes a letter) reach the panel whole up to 64 letters, and a longer one
// is cut at 64 letters, not in the middle of a letter. On PulseAudio only: PipeWire's
// PulseAudio server has no null source, and its module arguments cut a description at the first
// space.
class MixerNames : public OnServer {};
INSTANTIATE_TEST_SUITE_P(Servers, MixerNames, ::testing::Values(SoundServer::PulseAudio),
                         servertest::ServerName);
TEST_P(MixerNames, CyrillicSourceNamesArriveWholeUpTo64Letters) {
    const QString whole =
        QStringLiteral("Встроенный микрофон ноутбука с шумоподавлением"); // 46 letters
    const QString longer = QStringLiteral("Очень длинное название устройства записи звука, "
                                          "которое не помещается в шестьдесят четыре знака");
    ASSERT_GT(longer.size(), 64);
    const int a = LoadModule(*server, {QStringLiteral("module-null-source"),
                                       QStringLiteral("source_name=lumitone_ru1"),
                                       QStringLiteral("description='%1'").arg(whole)});
    const int b = LoadModule(*server, {QStringLiteral("module-null-source"),
                                       QStringLiteral("source_name=lumitone_ru2"),
                                       QStringLiteral("description='%1'").arg(longer)});
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_TRUE(MixerHasServersSources(*server));
    HMIXER handle = 0;
    ASSERT_EQ(mixerOpen(&handle, 0, 0, 0, 0), 0u);
    MIXERCONTROL mux{};
    const std::vector<QString> names = ItemNames(&mux);
    EXPECT_GE(ItemOf(names, whole), 0);
    EXPECT_GE(ItemOf(names, longer.left(64)), 0);

    // A caller of the older 72-byte records gets names cut to 63 bytes at a letter's end.
    std::vector<char> records(mux.cMultipleItems * 72u);
    MIXERCONTROLDETAILS det{24, mux.dwControlID, 1, mux.cMultipleItems, 72, records.data()};
    ASSERT_EQ(mixerGetControlDetailsA(0, &det, MIXER_GETCONTROLDETAILSF_LISTTEXT), 0u);
    const char* old = records.data() + 72 * ItemOf(names, whole) + 8;
    const QByteArray cut(old, qsizetype(strnlen(old, 64)));
    EXPECT_FALSE(QString::fromUtf8(cut).contains(QChar::ReplacementCharacter));
    EXPECT_TRUE(whole.toUtf8().startsWith(cut));
    EXPECT_GE(cut.size(), 62);
    EXPECT_LE(cut.size(), 63);
    mixerClose(handle);
    UnloadModule(*server, b);
    UnloadModule(*server, a);
}

// Item k names the source it named when the mixer was opened, however sources come and go:
// a sink plugged in later and a source removed before the chosen one change nothing in what
// the items choose; a removed source's item chooses nothing and its level is left alone.
TEST_P(Mixer, ItemsKeepTheirSourcesWhenSourcesComeAndGo) {
    FreshSettings settings;
    auto sink = [this](const char* name, const char* description) {
        return LoadModule(
            *server,
            {QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + QLatin1String(name),
             QStringLiteral("sink_properties=device.description=") + QLatin1String(description)});
    };
    const int first = sink("lumitone_first", "First");
    const int second = sink("lumitone_second", "Second");
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(MixerHasServersSources(*server));
    HMIXER handle = 0;
    ASSERT_EQ(mixerOpen(&handle, 0, 0, 0, 0), 0u);
    MIXERCONTROL mux{};
    const std::vector<QString> atOpen = ItemNames(&mux);
    const int firstItem = ItemOf(atOpen, QStringLiteral("Monitor of First"));
    const int secondItem = ItemOf(atOpen, QStringLiteral("Monitor of Second"));
    ASSERT_GE(firstItem, 0);
    ASSERT_GE(secondItem, 0);
    ASSERT_LT(firstItem, secondItem);
    const uint32_t firstVolume = VolumeOf(firstItem), secondVolume = VolumeOf(secondItem);
    ASSERT_NE(secondVolume, 0u);

    // A headset is plugged in, and the source listed before the second one goes away.
    const int headset = sink("lumitone_headset", "Headset");
    ASSERT_GE(headset, 0);
    UnloadModule(*server, first);
    MIXERCONTROL muxNow{};
    EXPECT_EQ(ItemNames(&muxNow), atOpen);
    EXPECT_EQ(muxNow.cMultipleItems, mux.cMultipleItems);

    // The second item still chooses the second source and sets its level.
    const QString defaultBefore = PactlLine(*server, {QStringLiteral("get-default-source")});
    ASSERT_EQ(Choose(mux, secondItem), 0u);
    uint32_t level = 32768;
    MIXERCONTROLDETAILS vd{24, secondVolume, 1, 0, 4, &level};
    ASSERT_EQ(mixerSetControlDetails(0, &vd, MIXER_SETCONTROLDETAILSF_VALUE), 0u);
    EXPECT_EQ(LevelOf(secondItem), 32768);
    EXPECT_EQ(OnItem(mux), secondItem);

    // The removed source's item: choosing it, reading and setting its level change nothing.
    EXPECT_NE(Choose(mux, firstItem), 0u);
    EXPECT_EQ(OnItem(mux), secondItem);
    uint32_t gone = 12345;
    MIXERCONTROLDETAILS gd{24, firstVolume, 1, 0, 4, &gone};
    EXPECT_NE(mixerGetControlDetailsA(0, &gd, MIXER_GETCONTROLDETAILSF_VALUE), 0u);
    EXPECT_EQ(gone, 12345u);
    gone = 1000;
    EXPECT_NE(mixerSetControlDetails(0, &gd, MIXER_SETCONTROLDETAILSF_VALUE), 0u);
    EXPECT_EQ(LevelOf(secondItem), 32768);
    EXPECT_EQ(PactlLine(*server, {QStringLiteral("get-default-source")}), defaultBefore);
    mixerClose(handle);

    // Opened again, the mixer lists the sources the server has now.
    ASSERT_TRUE(MixerHasServersSources(*server));
    ASSERT_EQ(mixerOpen(&handle, 0, 0, 0, 0), 0u);
    const std::vector<QString> reopened = ItemNames(&muxNow);
    EXPECT_LT(ItemOf(reopened, QStringLiteral("Monitor of First")), 0);
    EXPECT_GE(ItemOf(reopened, QStringLiteral("Monitor of Headset")), 0);
    mixerClose(handle);

    UnloadModule(*server, headset);
    UnloadModule(*server, second);
    server->Pactl({QStringLiteral("set-default-source"),
                   QString::fromLatin1(PrivateServer::kSink) + ".monitor"});
    ASSERT_EQ(mixerOpen(&handle, 0, 0, 0, 0), 0u); // the list of the tests that follow
    mixerClose(handle);
}

// A server that stops answering: every call answers at once from what the server last told
// (none waits for it), a choice and a level made meanwhile hold when it answers again, and they
// are what a session then records with.
TEST_P(Mixer, ServerThatStopsAnsweringLeavesEveryCallAnsweringAtOnce) {
    FreshSettings settings;
    const QString mic = QStringLiteral("lumitone_mic4");
    ASSERT_TRUE(server->AddSource(mic));
    ASSERT_TRUE(MixerHasServersSources(*server));
    HMIXER handle = 0;
    ASSERT_EQ(mixerOpen(&handle, 0, 0, 0, 0), 0u);
    MIXERCONTROL mux{};
    const std::vector<QString> names = ItemNames(&mux);
    const int on = OnItem(mux);
    ASSERT_GE(on, 0);
    ASSERT_GE(names.size(), 2u);
    const int other = on == 0 ? 1 : 0;
    server->Freeze(true);
    std::vector<MMRESULT> results;
    results.push_back(mixerGetNumDevs() == 1 ? 0u : 1u);
    results.push_back(Choose(mux, other));
    results.push_back(SetLevelOf(other, 13107)); // 20 %
    const int onWhileFrozen = OnItem(mux);
    const int64_t levelWhileFrozen = LevelOf(other);
    server->Freeze(false);
    for (MMRESULT r : results) EXPECT_EQ(r, 0u);
    EXPECT_EQ(onWhileFrozen, other);
    EXPECT_EQ(levelWhileFrozen, 13107);
    EXPECT_EQ(OnItem(mux), other);
    WaveCapture capture;
    CaptureSession session(capture);
    session.Start();
    const std::map<uint32_t, QString> sources = PactlSources(*server);
    EXPECT_TRUE(PumpUntil(
        [&] {
            const OurStream s = StreamOnServer(*server);
            return s.volume.contains(QStringLiteral("20%")) && !s.source.isEmpty();
        },
        10000))
        << StreamOnServer(*server).volume.toStdString();
    ASSERT_TRUE(PumpUntil([&] { return session.buffers.size() >= 3; }, 10000));
    session.End();
    ASSERT_TRUE(PumpUntil([&] { return session.closes == 1; }));
    mixerClose(handle);
    UnloadModule(*server, ModuleOf(*server, mic));
}

// The server goes away and comes back: the mixer is gone meanwhile and back afterwards, and the
// panel is told each time, without a call of its own.
TEST_P(Mixer, ServerThatGoesAndComesBackIsToldAndFoundAgain) {
    ASSERT_TRUE(PumpUntil([] { return mixerGetNumDevs() == 1; }));
    QSignalSpy told(mixerWatch(), &MixerWatch::devicesChanged);
    server->Stop();
    ASSERT_TRUE(PumpUntil([&] { return told.size() >= 1; }, 10000));
    EXPECT_EQ(mixerGetNumDevs(), 0u);
    HMIXER handle = 0;
    EXPECT_NE(mixerOpen(&handle, 0, 0, 0, 0), 0u);
    ASSERT_TRUE(server->Start()) << server->why().toStdString();
    // Only the watch's own retry finds it: nothing here asks for the device count meanwhile.
    ASSERT_TRUE(PumpUntil([&] { return told.size() >= 2; }, 10000));
    EXPECT_EQ(mixerGetNumDevs(), 1u);
    ASSERT_EQ(mixerOpen(&handle, 0, 0, 0, 0), 0u);
    MIXERCONTROL mux{};
    EXPECT_FALSE(ItemNames(&mux).empty());
    mixerClose(handle);
}

} // namespace
