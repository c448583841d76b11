// The capture component and the mixer layer against a real sound server: one private server
// (a null sink, its monitor the default source) for the whole run, test signals played into it
// with paplay.
#include "platform/GlobalMemory.h"
#include "platform/Mixer.h"
#include "platform/WaveIn.h"
#include "sound/WaveCmp.h"
#include "tests/common/TestSupport.h"
#include "tests/sound/CaptureSession.h"
#include "tests/testserver/PrivateServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>

namespace {

using testsupport::MessageBoxCatcher;
using testsupport::PumpUntil;

PrivateServer* server = nullptr;

// The layer's text for a result; for server codes it is the server's own (the platform tests
// check that).
QString Text(MMRESULT code) {
    char text[250];
    waveInGetErrorText(code, text, sizeof text);
    return QString::fromUtf8(text);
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

// The upward crossings of the panel's analysis: above 255 when armed counts and disarms, below
// -255 re-arms; the armed state runs on from buffer to buffer.
int Crossings(const std::array<int16_t, 512>& samples, bool& armed) {
    int count = 0;
    for (int16_t s : samples) {
        if (s > 255 && armed) {
            ++count;
            armed = false;
        } else if (s < -255 && !armed) {
            armed = true;
        }
    }
    return count;
}

bool AllLoud(const std::array<int16_t, 512>& samples) {
    for (int16_t s : samples)
        if (s > -7000 && s < 7000) return false;
    return true;
}

QString Wav(const char* name) {
    return QDir(server->Folder()).filePath(QString::fromLatin1(name));
}

TEST(Capture, SquareWaveArrivesAsFullBuffersWithItsCrossings) {
    ASSERT_TRUE(server->Running());
    const QString wav = Wav("square.wav");
    ASSERT_TRUE(WriteSquareWav(wav, 8000, 20, 4.0));
    MessageBoxCatcher boxes;
    const int blocksBefore = LiveGlobalBlocks();
    TWaveChannel channel;
    CaptureSession session(channel);
    auto player = server->Play(wav);

    session.Start();
    ASSERT_TRUE(PumpUntil([&] { return session.opens == 1; }));
    // Enough buffers of pure signal, or the player finished.
    auto loud = [&] {
        int n = 0;
        for (const auto& b : session.buffers) n += AllLoud(b.samples);
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return loud() >= 45; }, 10000))
        << loud() << " of " << session.buffers.size();
    session.End();
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore + 4);
    ASSERT_TRUE(PumpUntil([&] { return session.closes == 1; }));
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore);
    EXPECT_EQ(session.eventsBeforeClose, session.dataEvents);
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.texts().join("|").toStdString();

    // Double buffering 1, 2, 1, 2 ...
    const auto& bufs = session.buffers;
    ASSERT_GE(bufs.size(), 45u);
    for (size_t i = 2; i < bufs.size(); ++i) EXPECT_EQ(bufs[i].data, bufs[i - 2].data) << i;
    // Each one full: 2940 bytes.
    for (const auto& b : bufs) EXPECT_EQ(b.bytesRecorded, 2940u);
    EXPECT_NE(bufs[0].data, bufs[1].data);
    // About thirty a second (1470 samples each at 44100 Hz).
    const double seconds = (bufs.back().arrivalNs - bufs.front().arrivalNs) / 1e9;
    const double rate = (bufs.size() - 1) / seconds;
    EXPECT_GT(rate, 25.0);
    EXPECT_LT(rate, 35.0);
    // A square wave of period 20 rises 25 or 26 times in 512 samples.
    bool armed = true;
    int checked = 0;
    for (const auto& b : bufs) {
        const int c = Crossings(b.samples, armed);
        if (!AllLoud(b.samples)) continue;
        ++checked;
        EXPECT_TRUE(c == 25 || c == 26) << c;
        EXPECT_EQ(*std::max_element(b.samples.begin(), b.samples.end()), 8000);
    }
    EXPECT_GE(checked, 45);
    player->kill();
    player->waitForFinished();
}

TEST(Capture, ServerThatDoesNotAnswerFailsTheOpenWithinASecond) {
    MessageBoxCatcher boxes;
    TWaveChannel channel;
    CaptureSession session(channel);
    server->Freeze(true);
    QElapsedTimer t;
    t.start();
    channel.OpenIn();
    const qint64 ms = t.elapsed();
    // The mixer finds no device; a second call right after does not wait again.
    t.restart();
    EXPECT_EQ(mixerGetNumDevs(), 0u);
    EXPECT_EQ(mixerGetNumDevs(), 0u);
    const qint64 mixerMs = t.elapsed();
    server->Freeze(false);
    EXPECT_LT(mixerMs, 1900);
    EXPECT_TRUE(PumpUntil([] { return mixerGetNumDevs() == 1; }, 10000));
    EXPECT_EQ(boxes.texts(), QStringList{Text(WaveServerError(kServerTimeout))});
    EXPECT_LT(ms, 3000); // gives up after about a second instead of hanging
    QCoreApplication::processEvents();
    EXPECT_EQ(session.opens, 0);
    // The server works again afterwards.
    channel.OpenIn();
    ASSERT_TRUE(PumpUntil([&] { return session.opens == 1; }));
    session.End();
    ASSERT_TRUE(PumpUntil([&] { return session.closes == 1; }));
    EXPECT_EQ(boxes.texts().size(), 1);
}

TEST(Capture, NoServerFailsTheOpenWithTheServersText) {
    MessageBoxCatcher boxes;
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + Wav("no-such-socket")).toUtf8());
    TWaveChannel channel;
    CaptureSession session(channel);
    QElapsedTimer t;
    t.start();
    session.Start();
    const qint64 ms = t.elapsed();
    session.End();
    qputenv("PULSE_SERVER", saved);
    EXPECT_LT(ms, 3000);
    ASSERT_FALSE(boxes.texts().isEmpty());
    EXPECT_EQ(boxes.texts().front(), Text(WaveServerError(kServerConnectionRefused)));
    QCoreApplication::processEvents();
    EXPECT_EQ(session.opens, 0);
}

// A server that stops answering while recording: the buffers stop coming, and the end of the
// session neither hangs nor shows anything; the close event still frees the buffers.
TEST(Capture, ServerThatStopsAnsweringWhileRecordingLetsTheSessionEnd) {
    MessageBoxCatcher boxes;
    const int blocksBefore = LiveGlobalBlocks();
    TWaveChannel channel;
    CaptureSession session(channel);
    session.Start();
    ASSERT_TRUE(PumpUntil([&] { return session.buffers.size() >= 3; }));
    server->Freeze(true);
    QElapsedTimer t;
    t.start();
    session.End();
    const qint64 endMs = t.elapsed();
    const bool closed = PumpUntil([&] { return session.closes == 1; });
    server->Freeze(false);
    ASSERT_TRUE(closed);
    EXPECT_LT(endMs, 1000);
    EXPECT_EQ(session.eventsBeforeClose, session.dataEvents);
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore);
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.texts().join("|").toStdString();
}

// The server's sources as pactl lists them: index -> name.
std::map<uint32_t, QString> PactlSources() {
    std::map<uint32_t, QString> out;
    const auto r =
        server->Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split('\t');
        if (f.size() >= 2) out[f[0].toUInt()] = f[1];
    }
    return out;
}

QString PactlLine(const QStringList& args) {
    return server->Pactl(args).out.trimmed();
}

TEST(Mixer, ListsTheServersSourcesChoosesOneAndSetsItsLevel) {
    const auto loaded =
        server->Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                       QStringLiteral("source_name=lumitone_mic")});
    ASSERT_EQ(loaded.exitCode, 0);
    const std::map<uint32_t, QString> sources = PactlSources();
    ASSERT_GE(sources.size(), 2u);

    ASSERT_EQ(mixerGetNumDevs(), 1u);
    HMIXER handle = 0;
    ASSERT_EQ(mixerOpen(&handle, 0, 0, 0, 0), 0u);
    MIXERCAPS caps{};
    ASSERT_EQ(mixerGetDevCapsA(0, &caps, 48), 0u);
    ASSERT_EQ(caps.cDestinations, 1u);
    MIXERLINE dest{};
    dest.cbStruct = 168;
    ASSERT_EQ(mixerGetLineInfoA(0, &dest, MIXER_GETLINEINFOF_DESTINATION), 0u);
    EXPECT_EQ(dest.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    EXPECT_EQ(dest.cConnections, sources.size());
    MIXERCONTROL mux{};
    MIXERLINECONTROLS q{24, dest.dwLineID, MIXERCONTROL_CONTROLTYPE_MUX, 1, 148, &mux};
    ASSERT_EQ(mixerGetLineControlsA(0, &q, MIXER_GETLINECONTROLSF_ONEBYTYPE), 0u);
    ASSERT_EQ(mux.cMultipleItems, sources.size());

    std::vector<MIXERCONTROLDETAILS_LISTTEXT> names(mux.cMultipleItems);
    MIXERCONTROLDETAILS det{
        24,          mux.dwControlID, 1, mux.cMultipleItems, sizeof(MIXERCONTROLDETAILS_LISTTEXT),
        names.data()};
    ASSERT_EQ(mixerGetControlDetailsA(0, &det, MIXER_GETCONTROLDETAILSF_LISTTEXT), 0u);
    std::vector<uint32_t> states(mux.cMultipleItems);
    det.cbDetails = 4;
    det.paDetails = states.data();
    ASSERT_EQ(mixerGetControlDetailsA(0, &det, MIXER_GETCONTROLDETAILSF_VALUE), 0u);

    // Item k is source line k; the monitor of the null sink is among them and is on.
    const QString monitor = QString::fromLatin1(PrivateServer::kSink) + ".monitor";
    const QString mic = QStringLiteral("lumitone_mic");
    int monitorItem = -1, micItem = -1;
    for (uint32_t k = 0; k < mux.cMultipleItems; ++k) {
        MIXERLINE src{};
        src.cbStruct = 168;
        src.dwSource = k;
        ASSERT_EQ(mixerGetLineInfoA(0, &src, MIXER_GETLINEINFOF_SOURCE), 0u);
        EXPECT_EQ(names[k].dwParam1, src.dwLineID);
        // The items are the sources as they were when the mixer was opened, by index.
        const QString name = std::next(sources.begin(), k)->second;
        EXPECT_FALSE(QString::fromUtf8(names[k].szName).isEmpty());
        if (name == monitor) {
            monitorItem = static_cast<int>(k);
            EXPECT_EQ(src.dwComponentType, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
        }
        if (name == mic) micItem = static_cast<int>(k);
    }
    ASSERT_GE(monitorItem, 0);
    ASSERT_GE(micItem, 0);
    EXPECT_EQ(states[monitorItem], 1u);
    EXPECT_EQ(std::count(states.begin(), states.end(), 1u), 1);

    // Choosing the other item makes it the server's default source.
    std::vector<uint32_t> choice(mux.cMultipleItems, 0);
    choice[micItem] = 1;
    det.paDetails = choice.data();
    ASSERT_EQ(mixerSetControlDetails(0, &det, MIXER_SETCONTROLDETAILSF_VALUE), 0u);
    EXPECT_EQ(PactlLine({QStringLiteral("get-default-source")}), mic);

    // Its level and switch are the server's volume and mute.
    MIXERLINE micLine{};
    micLine.cbStruct = 168;
    micLine.dwSource = static_cast<uint32_t>(micItem);
    ASSERT_EQ(mixerGetLineInfoA(0, &micLine, MIXER_GETLINEINFOF_SOURCE), 0u);
    MIXERCONTROL volume{}, mute{};
    MIXERLINECONTROLS qv{24, micLine.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, 1, 148, &volume};
    ASSERT_EQ(mixerGetLineControlsA(0, &qv, MIXER_GETLINECONTROLSF_ONEBYTYPE), 0u);
    EXPECT_EQ(volume.Bounds.lMinimum, 0);
    EXPECT_EQ(volume.Bounds.lMaximum, 65535);
    MIXERLINECONTROLS qm{24, micLine.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE, 1, 148, &mute};
    ASSERT_EQ(mixerGetLineControlsA(0, &qm, MIXER_GETLINECONTROLSF_ONEBYTYPE), 0u);
    struct Level {
        uint32_t value;
        const char* percent;
    };
    for (const Level& l : {Level{32768, "50%"}, Level{65535, "100%"}, Level{6554, "10%"}}) {
        uint32_t v = l.value;
        MIXERCONTROLDETAILS vd{24, volume.dwControlID, 1, 0, 4, &v};
        ASSERT_EQ(mixerSetControlDetails(0, &vd, MIXER_SETCONTROLDETAILSF_VALUE), 0u);
        const QString shown = PactlLine({QStringLiteral("get-source-volume"), mic});
        EXPECT_TRUE(shown.contains(QString::fromLatin1(l.percent))) << shown.toStdString();
        v = 0;
        ASSERT_EQ(mixerGetControlDetailsA(0, &vd, MIXER_GETCONTROLDETAILSF_VALUE), 0u);
        EXPECT_NEAR(static_cast<double>(v), l.value, 1.0);
    }
    ASSERT_EQ(
        server->Pactl({QStringLiteral("set-source-volume"), mic, QStringLiteral("25%")}).exitCode,
        0);
    uint32_t v = 0;
    MIXERCONTROLDETAILS vd{24, volume.dwControlID, 1, 0, 4, &v};
    ASSERT_EQ(mixerGetControlDetailsA(0, &vd, MIXER_GETCONTROLDETAILSF_VALUE), 0u);
    EXPECT_NEAR(static_cast<double>(v), 65535 * 0.25, 2.0);
    uint32_t on = 1;
    MIXERCONTROLDETAILS md{24, mute.dwControlID, 1, 0, 4, &on};
    ASSERT_EQ(mixerSetControlDetails(0, &md, MIXER_SETCONTROLDETAILSF_VALUE), 0u);
    EXPECT_EQ(PactlLine({QStringLiteral("get-source-mute"), mic}), QStringLiteral("Mute: yes"));

    // Back to the monitor for the tests that follow.
    choice.assign(mux.cMultipleItems, 0);
    choice[monitorItem] = 1;
    ASSERT_EQ(mixerSetControlDetails(0, &det, MIXER_SETCONTROLDETAILSF_VALUE), 0u);
    EXPECT_EQ(PactlLine({QStringLiteral("get-default-source")}), monitor);
    EXPECT_EQ(mixerClose(handle), 0u);
}

// Loads a module, returning its number for unloading (or -1).
int LoadModule(const QStringList& args) {
    const auto r = server->Pactl(QStringList{QStringLiteral("load-module")} + args);
    bool ok = false;
    const int module = r.out.trimmed().toInt(&ok);
    if (r.exitCode != 0 || !ok)
        ADD_FAILURE() << "pactl load-module " << args.join(' ').toStdString() << ": "
                      << r.out.toStdString();
    return r.exitCode == 0 && ok ? module : -1;
}

void UnloadModule(int module) {
    server->Pactl({QStringLiteral("unload-module"), QString::number(module)});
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

// Cyrillic names (two bytes a letter) reach the panel whole up to 64 letters, and a longer one
// is cut at 64 letters, not in the middle of a letter.
TEST(Mixer, CyrillicSourceNamesArriveWholeUpTo64Letters) {
    const QString whole =
        QStringLiteral("Встроенный микрофон ноутбука с шумоподавлением"); // 46 letters
    const QString longer = QStringLiteral("Очень длинное название устройства записи звука, "
                                          "которое не помещается в шестьдесят четыре знака");
    ASSERT_GT(longer.size(), 64);
    const int a = LoadModule({QStringLiteral("module-null-source"),
                              QStringLiteral("source_name=lumitone_ru1"),
                              QStringLiteral("description='%1'").arg(whole)});
    const int b = LoadModule({QStringLiteral("module-null-source"),
                              QStringLiteral("source_name=lumitone_ru2"),
                              QStringLiteral("description='%1'").arg(longer)});
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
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
    UnloadModule(b);
    UnloadModule(a);
}

// Item k names the source it named when the mixer was opened, however sources come and go:
// a sink plugged in later and a source removed before the chosen one change nothing in what
// the items choose; a removed source's item chooses nothing and its level is left alone.
TEST(Mixer, ItemsKeepTheirSourcesWhenSourcesComeAndGo) {
    auto sink = [](const char* name, const char* description) {
        return LoadModule(
            {QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + QLatin1String(name),
             QStringLiteral("sink_properties=device.description=") + QLatin1String(description)});
    };
    const int first = sink("lumitone_first", "First");
    const int second = sink("lumitone_second", "Second");
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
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
    UnloadModule(first);
    MIXERCONTROL muxNow{};
    EXPECT_EQ(ItemNames(&muxNow), atOpen);
    EXPECT_EQ(muxNow.cMultipleItems, mux.cMultipleItems);

    // The second item still chooses the second source and sets its level.
    ASSERT_EQ(Choose(mux, secondItem), 0u);
    EXPECT_EQ(PactlLine({QStringLiteral("get-default-source")}),
              QStringLiteral("lumitone_second.monitor"));
    uint32_t level = 32768;
    MIXERCONTROLDETAILS vd{24, secondVolume, 1, 0, 4, &level};
    ASSERT_EQ(mixerSetControlDetails(0, &vd, MIXER_SETCONTROLDETAILSF_VALUE), 0u);
    EXPECT_TRUE(
        PactlLine({QStringLiteral("get-source-volume"), QStringLiteral("lumitone_second.monitor")})
            .contains(QStringLiteral("50%")));

    // The removed source's item: choosing it, reading and setting its level change nothing.
    EXPECT_NE(Choose(mux, firstItem), 0u);
    EXPECT_EQ(PactlLine({QStringLiteral("get-default-source")}),
              QStringLiteral("lumitone_second.monitor"));
    uint32_t gone = 12345;
    MIXERCONTROLDETAILS gd{24, firstVolume, 1, 0, 4, &gone};
    EXPECT_NE(mixerGetControlDetailsA(0, &gd, MIXER_GETCONTROLDETAILSF_VALUE), 0u);
    EXPECT_EQ(gone, 12345u);
    gone = 1000;
    EXPECT_NE(mixerSetControlDetails(0, &gd, MIXER_SETCONTROLDETAILSF_VALUE), 0u);
    EXPECT_TRUE(
        PactlLine({QStringLiteral("get-source-volume"), QStringLiteral("lumitone_second.monitor")})
            .contains(QStringLiteral("50%")));
    // Its states read as off; the chosen one is on.
    std::vector<uint32_t> states(mux.cMultipleItems);
    MIXERCONTROLDETAILS sd{24, mux.dwControlID, 1, mux.cMultipleItems, 4, states.data()};
    ASSERT_EQ(mixerGetControlDetailsA(0, &sd, MIXER_GETCONTROLDETAILSF_VALUE), 0u);
    EXPECT_EQ(states[static_cast<size_t>(firstItem)], 0u);
    EXPECT_EQ(states[static_cast<size_t>(secondItem)], 1u);
    mixerClose(handle);

    // Opened again, the mixer lists the sources the server has now.
    ASSERT_EQ(mixerOpen(&handle, 0, 0, 0, 0), 0u);
    const std::vector<QString> reopened = ItemNames(&muxNow);
    EXPECT_LT(ItemOf(reopened, QStringLiteral("Monitor of First")), 0);
    EXPECT_GE(ItemOf(reopened, QStringLiteral("Monitor of Headset")), 0);
    mixerClose(handle);

    UnloadModule(headset);
    UnloadModule(second);
    server->Pactl({QStringLiteral("set-default-source"),
                   QString::fromLatin1(PrivateServer::kSink) + ".monitor"});
    ASSERT_EQ(mixerOpen(&handle, 0, 0, 0, 0), 0u); // the list of the tests that follow
    mixerClose(handle);
}

// A server that stops answering once the mixer is connected: the first call gives up after about
// a second, the panel's next calls fail at once instead of each waiting again, and the mixer
// comes back when the server answers again.
TEST(Mixer, ServerThatStopsAnsweringMakesTheNextCallsFailAtOnce) {
    ASSERT_EQ(mixerGetNumDevs(), 1u);
    MIXERCAPS caps{};
    ASSERT_EQ(mixerGetDevCapsA(0, &caps, 48), 0u);
    server->Freeze(true);
    QElapsedTimer t;
    t.start();
    std::vector<MMRESULT> results;
    for (int i = 0; i < 4; ++i) {
        MIXERLINE line{};
        line.cbStruct = 168;
        results.push_back(mixerGetLineInfoA(0, &line, MIXER_GETLINEINFOF_DESTINATION));
        uint32_t value = 0;
        MIXERCONTROLDETAILS d{24, 1, 1, 0, 4, &value};
        results.push_back(mixerGetControlDetailsA(0, &d, MIXER_GETCONTROLDETAILSF_VALUE));
    }
    const qint64 ms = t.elapsed();
    server->Freeze(false);
    for (MMRESULT r : results) EXPECT_NE(r, 0u);
    EXPECT_LT(ms, 2500) << "each call waited for the server again";
    EXPECT_TRUE(PumpUntil([] { return mixerGetNumDevs() == 1; }, 10000));
    EXPECT_EQ(mixerGetDevCapsA(0, &caps, 48), 0u);
    EXPECT_EQ(caps.cDestinations, 1u);
}

#ifdef LUMITONE_RENDER
struct RenderRun {
    int exitCode = -1;
    QStringList lines;
    QString err;
};

RenderRun Render(const QStringList& args,
                 const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(LUMITONE_RENDER), args);
    RenderRun r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TEST(Render, CaptureListensThroughTheComponentAndDrawsFrames) {
    const QString wav = Wav("render-square.wav");
    ASSERT_TRUE(WriteSquareWav(wav, 8000, 20, 6.0));
    auto player = server->Play(wav);
    const QString frames = Wav("frames");
    const RenderRun r = Render(
        {QStringLiteral("--capture"), QStringLiteral("2"), QStringLiteral("--seed"),
         QStringLiteral("7"), QStringLiteral("--size"), QStringLiteral("64x48"),
         QStringLiteral("--frames"), frames, QStringLiteral("--every"), QStringLiteral("10")});
    player->kill();
    player->waitForFinished();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.lines.size(), 60);
    const QRegularExpression line(QStringLiteral("^buffer (\\d+) level (\\d+) crossings (\\d+)$"));
    int square = 0;
    for (int i = 0; i < r.lines.size(); ++i) {
        const auto m = line.match(r.lines[i]);
        ASSERT_TRUE(m.hasMatch()) << r.lines[i].toStdString();
        EXPECT_EQ(m.captured(1).toInt(), i + 1);
        EXPECT_GE(m.captured(2).toInt(), 2);
        const int c = m.captured(3).toInt();
        // The signal's buffers give 25 or 26 crossings.
        if (c == 25 || c == 26) ++square;
    }
    EXPECT_GE(square, 30);
    const QStringList written = QDir(frames).entryList({QStringLiteral("frame-*.png")});
    EXPECT_EQ(written.size(), 6);
    EXPECT_TRUE(written.contains(QStringLiteral("frame-000060.png")));
    EXPECT_EQ(QImage(QDir(frames).filePath(QStringLiteral("frame-000060.png"))).size(),
              QSize(64, 48));
}

// Messages after the capture (here: the configuration cannot be written) still reach standard
// error; the capture's own message handling has ended with it. The target's folder is there
// when the render checks it and goes away while the capture runs. The sanitizer is told to
// catch a use of the ended capture's stack.
TEST(Render, MessagesAfterTheCaptureStillReachStandardError) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               QStringLiteral("detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=1"));
    const QString folder = Wav("vanishing"), frames = Wav("vanishing-frames");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = QDir(folder).filePath(QStringLiteral("saved.cng"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(LUMITONE_RENDER),
            {QStringLiteral("--capture"), QStringLiteral("1"), QStringLiteral("--size"),
             QStringLiteral("32x24"), QStringLiteral("--frames"), frames,
             QStringLiteral("--save-config"), target});
    // The first frame shows that the capture runs, so the outputs have been checked.
    const QString first = QDir(frames).filePath(QStringLiteral("frame-000001.png"));
    ASSERT_TRUE(PumpUntil([&] { return QFile::exists(first); }, 10000));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const QStringList lines =
        QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(p.exitCode(), 2) << err.toStdString();
    EXPECT_EQ(lines.size(), 30);
    EXPECT_TRUE(err.contains(target)) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Невозможно открыть файл конфигурации программы")))
        << err.toStdString();
}

TEST(Render, CaptureWithoutAServerPrintsItsTextAndExitsWith2) {
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + Wav("no-such-socket")).toUtf8());
    const RenderRun r = Render({QStringLiteral("--capture"), QStringLiteral("1")});
    qputenv("PULSE_SERVER", saved);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.lines.isEmpty());
    EXPECT_TRUE(r.err.contains(Text(WaveServerError(kServerConnectionRefused))))
        << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString(); // one message, not one per call
    const RenderRun both = Render({QStringLiteral("--capture"), QStringLiteral("1"), Wav("x.wav")});
    EXPECT_EQ(both.exitCode, 2);
    const RenderRun bad = Render({QStringLiteral("--capture"), QStringLiteral("0")});
    EXPECT_EQ(bad.exitCode, 2);
}
#endif

// Kills the server, then starts a fresh one for the tests that follow.
TEST(Capture, ServerKilledWhileRecordingShowsOneBox) {
    MessageBoxCatcher boxes;
    const int blocksBefore = LiveGlobalBlocks();
    TWaveChannel channel;
    CaptureSession session(channel);
    session.Start();
    ASSERT_TRUE(PumpUntil([&] { return session.buffers.size() >= 5; }));
    server->Stop(SIGKILL);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.shown().isEmpty(); }));
    const QString lost = boxes.texts().front();
    // Whatever else the loss causes arrives before the close event and would show here.
    session.End();
    ASSERT_TRUE(PumpUntil([&] { return session.closes == 1; }));
    EXPECT_EQ(boxes.texts(), QStringList{lost});
    EXPECT_EQ(lost, Text(WaveServerError(kServerConnectionTerminated)));
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore);
    // With no server there is no mixer either; a new server is found again.
    EXPECT_EQ(mixerGetNumDevs(), 0u);
    ASSERT_TRUE(server->Start()) << server->why().toStdString();
    EXPECT_EQ(mixerGetNumDevs(), 1u);
}

} // namespace
