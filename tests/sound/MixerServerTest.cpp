// The mixer layer against a real sound server, on PulseAudio and on PipeWire: the server's
// sources (monitors included) as the list control's items, choosing the default source, each
// source's volume and mute, names and item identity, and a server that stops answering.
#include "platform/Mixer.h"
#include "tests/common/TestSupport.h"
#include "tests/sound/OnServer.h"

#include <QElapsedTimer>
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

TEST_P(Mixer, ListsTheServersSourcesChoosesOneAndSetsItsLevel) {
    ASSERT_TRUE(server->AddSource(QStringLiteral("lumitone_mic")));
    const std::map<uint32_t, QString> sources = PactlSources(*server);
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
    // The server's session manager may take a moment to make the choice its default.
    EXPECT_TRUE(PumpUntil([&] {
        return PactlLine(*server, {QStringLiteral("get-default-source")}) == mic;
    })) << PactlLine(*server, {QStringLiteral("get-default-source")}).toStdString();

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
        const QString shown = PactlLine(*server, {QStringLiteral("get-source-volume"), mic});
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
    EXPECT_EQ(PactlLine(*server, {QStringLiteral("get-source-mute"), mic}),
              QStringLiteral("Mute: yes"));

    // Back to the monitor for the tests that follow.
    choice.assign(mux.cMultipleItems, 0);
    choice[monitorItem] = 1;
    ASSERT_EQ(mixerSetControlDetails(0, &det, MIXER_SETCONTROLDETAILSF_VALUE), 0u);
    EXPECT_TRUE(PumpUntil([&] {
        return PactlLine(*server, {QStringLiteral("get-default-source")}) == monitor;
    })) << PactlLine(*server, {QStringLiteral("get-default-source")}).toStdString();
    EXPECT_EQ(mixerClose(handle), 0u);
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
    ASSERT_EQ(Choose(mux, secondItem), 0u);
    EXPECT_EQ(PactlLine(*server, {QStringLiteral("get-default-source")}),
              QStringLiteral("lumitone_second.monitor"));
    uint32_t level = 32768;
    MIXERCONTROLDETAILS vd{24, secondVolume, 1, 0, 4, &level};
    ASSERT_EQ(mixerSetControlDetails(0, &vd, MIXER_SETCONTROLDETAILSF_VALUE), 0u);
    EXPECT_TRUE(PactlLine(*server, {QStringLiteral("get-source-volume"),
                                    QStringLiteral("lumitone_second.monitor")})
                    .contains(QStringLiteral("50%")));

    // The removed source's item: choosing it, reading and setting its level change nothing.
    EXPECT_NE(Choose(mux, firstItem), 0u);
    EXPECT_EQ(PactlLine(*server, {QStringLiteral("get-default-source")}),
              QStringLiteral("lumitone_second.monitor"));
    uint32_t gone = 12345;
    MIXERCONTROLDETAILS gd{24, firstVolume, 1, 0, 4, &gone};
    EXPECT_NE(mixerGetControlDetailsA(0, &gd, MIXER_GETCONTROLDETAILSF_VALUE), 0u);
    EXPECT_EQ(gone, 12345u);
    gone = 1000;
    EXPECT_NE(mixerSetControlDetails(0, &gd, MIXER_SETCONTROLDETAILSF_VALUE), 0u);
    EXPECT_TRUE(PactlLine(*server, {QStringLiteral("get-source-volume"),
                                    QStringLiteral("lumitone_second.monitor")})
                    .contains(QStringLiteral("50%")));
    // Its states read as off, and the chosen one as on. On PipeWire the default that a
    // connection already open is told lags behind the one a new connection (pactl) reads after
    // sources came and went (seen for seconds with PipeWire 0.3.65), so there only the gone
    // item is checked, and that no more than one item is on.
    std::vector<uint32_t> states(mux.cMultipleItems);
    MIXERCONTROLDETAILS sd{24, mux.dwControlID, 1, mux.cMultipleItems, 4, states.data()};
    ASSERT_EQ(mixerGetControlDetailsA(0, &sd, MIXER_GETCONTROLDETAILSF_VALUE), 0u);
    if (Exact()) {
        EXPECT_EQ(states[static_cast<size_t>(secondItem)], 1u);
    } else {
        EXPECT_LE(std::count(states.begin(), states.end(), 1u), 1);
    }
    EXPECT_EQ(states[static_cast<size_t>(firstItem)], 0u);
    mixerClose(handle);

    // Opened again, the mixer lists the sources the server has now.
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

// A server that stops answering once the mixer is connected: the first call gives up after about
// a second, the panel's next calls fail at once instead of each waiting again, and the mixer
// comes back when the server answers again.
TEST_P(Mixer, ServerThatStopsAnsweringMakesTheNextCallsFailAtOnce) {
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

} // namespace
