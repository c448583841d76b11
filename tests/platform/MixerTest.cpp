// The mixer layer over the fake backend: every case the panel's discovery meets (list control,
// mixer control with several items on, volume-only with mute switches, no mixer, unsupported
// mixer, errors 0, 1, 2), walked with exactly the calls and record sizes the panel uses; then
// the layer's own checks of records, flags and values.
#include "platform/Mixer.h"
#include "tests/support/FakeMixer.h"
#include "tests/support/MixerModels.h"

#include <QString>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using mixermodels::Control;
using mixermodels::Line;

// What the panel's discovery finds, asking as the panel asks.
struct Discovery {
    std::string outcome; // "list", "volume-only", "unsupported", "error 0/1/2", "none"
    // Set as soon as a list control is found, before its items are read, so the error outcomes
    // carry it too.
    uint32_t listType = 0;
    std::vector<std::string> items;
    std::vector<uint32_t> states;
    std::vector<int32_t> levelSlots; // VOLUME control id per slot, 0 = empty
    // Short names of the mute controls found on the source lines; switchValues runs parallel to
    // it, one value per name.
    std::vector<std::string> switches;
    std::vector<uint32_t> switchValues;
};

// Asks one line for a control of the given type and returns the layer's code, 0 meaning that the
// record was filled. The sizes 24 and 148 are fixed numbers which the layer checks:
// LineInfoAndControlRecords shows that 32 and 100 in their places are refused.
MMRESULT QueryControlByType(const MIXERLINE& line, uint32_t type, MIXERCONTROL* control) {
    MIXERLINECONTROLS q{};
    q.cbStruct = 24;
    q.dwLineID = line.dwLineID;
    q.dwControlType = type;
    q.cControls = 1;
    q.cbmxctrl = 148;
    q.pamxctrl = control;
    return mixerGetLineControlsA(0, &q, MIXER_OBJECTF_MIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE);
}

// Walks the destinations of device 0 until a recording line gives an outcome. The failing branches
// leave the destination loop by break instead of returning, so the handle is still closed at the
// end.
Discovery Discover() {
    Discovery out;
    out.outcome = "none";
    HMIXER handle = 0;
    mixerOpen(&handle, 0, 0, 0, 0);
    MIXERCAPS caps;
    // The result of the next call is not checked, so with no device the loop below relies on
    // cDestinations having been cleared. Left at 0xAB bytes, it would run billions of times.
    std::memset(&caps, 0xAB, sizeof caps); // whatever the record held before
    mixerGetDevCapsA(0, &caps, 48);
    for (uint32_t d = 0; d < caps.cDestinations; ++d) {
        MIXERLINE line{};
        line.cbStruct = 168;
        line.dwDestination = d;
        mixerGetLineInfoA(0, &line, MIXER_GETLINEINFOF_DESTINATION);
        if (line.dwComponentType != MIXERLINE_COMPONENTTYPE_DST_WAVEIN) continue;
        MIXERCONTROL c{};
        uint32_t found = 0;
        // The order is the preference: a multiplexer first, then a mixer control, and a plain
        // volume control only when the line has neither. This break leaves just the search over
        // types.
        for (uint32_t type : {MIXERCONTROL_CONTROLTYPE_MUX, MIXERCONTROL_CONTROLTYPE_MIXER,
                              MIXERCONTROL_CONTROLTYPE_VOLUME})
            if (QueryControlByType(line, type, &c) == 0) {
                found = type;
                break;
            }
        if (found == 0) {
            out.outcome = "unsupported";
            break;
        }
        const uint32_t connections = line.cConnections;
        if (found != MIXERCONTROL_CONTROLTYPE_VOLUME) {
            out.listType = found;
            // One details record serves both reads, first for the names and then for the states;
            // between them only the item size and the buffer change.
            MIXERCONTROLDETAILS det{
                24,     c.dwControlID, 1, c.cMultipleItems, sizeof(MIXERCONTROLDETAILS_LISTTEXT),
                nullptr};
            if (c.cMultipleItems == 0) {
                out.outcome = "error 0";
                break;
            }
            std::vector<MIXERCONTROLDETAILS_LISTTEXT> names(c.cMultipleItems);
            det.paDetails = names.data();
            if (mixerGetControlDetailsA(0, &det, MIXER_GETCONTROLDETAILSF_LISTTEXT) != 0) {
                out.outcome = "error 1";
                break;
            }
            std::vector<uint32_t> states(std::max<uint32_t>(1, c.cMultipleItems));
            det.cbDetails = 4;
            det.paDetails = states.data();
            if (mixerGetControlDetailsA(0, &det, MIXER_GETCONTROLDETAILSF_VALUE) != 0) {
                out.outcome = "error 2";
                break;
            }
            // Names and states are stored only after both reads have succeeded, which is why the
            // expected results for errors 1 and 2 have empty lists.
            out.outcome = "list";
            for (const auto& n : names) out.items.emplace_back(n.szName);
            out.states = states;
            // One slot per source line, starting at 0, so a source without a volume control keeps
            // its place. With sources 20, 30 and 40, where only the first two have one, the result
            // is {21, 31, 0}.
            out.levelSlots.assign(connections, 0);
            for (uint32_t k = 0; k < connections; ++k) {
                MIXERLINE src{};
                src.cbStruct = 168;
                src.dwDestination = d;
                src.dwSource = k;
                mixerGetLineInfoA(0, &src, MIXER_GETLINEINFOF_SOURCE);
                MIXERCONTROL v{};
                if (QueryControlByType(src, MIXERCONTROL_CONTROLTYPE_VOLUME, &v) == 0 &&
                    v.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME)
                    out.levelSlots[k] = static_cast<int32_t>(v.dwControlID);
            }
        } else {
            out.outcome = "volume-only";
            // Here the single slot is the recording line's own volume control. The source lines
            // are asked only for mute switches, and their volume controls are left out.
            out.levelSlots = {static_cast<int32_t>(c.dwControlID)};
            for (uint32_t k = 0; k < connections; ++k) {
                MIXERLINE src{};
                src.cbStruct = 168;
                src.dwDestination = d;
                src.dwSource = k;
                mixerGetLineInfoA(0, &src, MIXER_GETLINEINFOF_SOURCE);
                MIXERCONTROL m{};
                // A source without a mute control adds nothing, so positions in switches need not
                // match source numbers: sources 20, 30 and 40 give just C22 and C42.
                if (QueryControlByType(src, MIXERCONTROL_CONTROLTYPE_MUTE, &m) != 0) continue;
                uint32_t value = 0;
                MIXERCONTROLDETAILS det{24, m.dwControlID, 1, m.cMultipleItems, 4, &value};
                mixerGetControlDetailsA(0, &det, MIXER_GETCONTROLDETAILSF_VALUE);
                out.switches.emplace_back(m.szShortName);
                out.switchValues.push_back(value);
            }
        }
    }
    mixerClose(handle);
    return out;
}

using Builder = void (*)(FakeMixer&);

// One simulated device and what Discover must report for it. The expected values are given by
// position, so the order of Discovery's fields matters to the whole table.
struct Case {
    const char* what;
    Builder build;
    Discovery expected;
};

constexpr uint32_t MUX = MIXERCONTROL_CONTROLTYPE_MUX;
constexpr uint32_t MIXER = MIXERCONTROL_CONTROLTYPE_MIXER;
constexpr uint32_t VOLUME = MIXERCONTROL_CONTROLTYPE_VOLUME;
constexpr uint32_t MUTE = MIXERCONTROL_CONTROLTYPE_MUTE;
// The only destination type that Discover examines; DST_OUT stands for one it must pass over.
constexpr uint32_t DST_IN = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
constexpr uint32_t DST_OUT = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
constexpr uint32_t SRC = MIXERLINE_COMPONENTTYPE_SRC_LINE;

// A playback destination first (skipped), then the recording one with a list control of
// three items over three source lines, the last one without a volume control.
void ListDevice(FakeMixer& f, uint32_t listType, uint32_t items) {
    MixerModel m;
    m.productName = "Fake";
    m.destinations.push_back(Line(1, DST_OUT, {Control(2, VOLUME)}));
    m.destinations.push_back(
        Line(10, DST_IN, {Control(11, listType, items)},
             {Line(20, SRC, {Control(21, VOLUME), Control(22, MUTE, 0, 1)}),
              Line(30, SRC, {Control(31, VOLUME)}), Line(40, SRC, {Control(42, MUTE, 0, 1)})}));
    f.devices = {m};
    // Names are kept by control id and stay three even when items is 0; the "error 0" case depends
    // on the control's own count.
    f.itemNames[11] = {"Microphone", "Line in", "What is played"};
}

const Case kCases[] = {
    {"MUX list control",
     [](FakeMixer& f) {
         ListDevice(f, MUX, 3);
         f.values[11] = {0, 1, 0};
     },
     {"list", MUX, {"Microphone", "Line in", "What is played"}, {0, 1, 0}, {21, 31, 0}, {}, {}}},
    {"MIXER control, several on",
     [](FakeMixer& f) {
         ListDevice(f, MIXER, 3);
         // Two items on at once, which the layer refuses to set on a multiplexer but must report
         // unchanged for a mixer control.
         f.values[11] = {1, 0, 1};
     },
     {"list", MIXER, {"Microphone", "Line in", "What is played"}, {1, 0, 1}, {21, 31, 0}, {}, {}}},
    {"volume only, mute switches",
     [](FakeMixer& f) {
         MixerModel m;
         m.destinations.push_back(
             Line(10, DST_IN, {Control(11, VOLUME)},
                  {Line(20, SRC, {Control(22, MUTE, 0, 1)}), Line(30, SRC, {Control(31, VOLUME)}),
                   Line(40, SRC, {Control(42, MUTE, 0, 1)})}));
         f.devices = {m};
         f.values[22] = {1};
         f.values[42] = {0};
     },
     {"volume-only", 0, {}, {}, {11}, {"C22", "C42"}, {1, 0}}},
    {"no mixer", [](FakeMixer& f) { f.devices.clear(); }, {"none", 0, {}, {}, {}, {}, {}}},
    {"unsupported mixer",
     [](FakeMixer& f) {
         MixerModel m;
         // The recording line exists but has only a mute control, none of the three types Discover
         // looks for there.
         m.destinations.push_back(Line(10, DST_IN, {Control(12, MUTE, 0, 1)}));
         f.devices = {m};
     },
     {"unsupported", 0, {}, {}, {}, {}, {}}},
    {"error 0: no items",
     [](FakeMixer& f) { ListDevice(f, MUX, 0); },
     {"error 0", MUX, {}, {}, {}, {}, {}}},
    {"error 1: names unreadable",
     [](FakeMixer& f) {
         ListDevice(f, MUX, 3);
         // Only the names of control 11 fail, so discovery stops before asking for the states.
         f.failListText[11] = MMSYSERR_ERROR;
     },
     {"error 1", MUX, {}, {}, {}, {}, {}}},
    {"error 2: states unreadable",
     [](FakeMixer& f) {
         ListDevice(f, MUX, 3);
         // The names can still be read; the failure comes at the second read, which separates
         // error 2 from error 1.
         f.failGet[11] = MMSYSERR_ERROR;
     },
     {"error 2", MUX, {}, {}, {}, {}, {}}},
};

TEST(MixerLayer, DiscoveryCases) {
    for (const Case& c : kCases) {
        // A new fake for each case, so values, failures and recorded writes do not carry over. It
        // is not passed to Discover, which reaches it through the mixer calls.
        FakeMixer fake;
        c.build(fake);
        const Discovery got = Discover();
        const Discovery& e = c.expected;
        EXPECT_EQ(got.outcome, e.outcome) << c.what;
        EXPECT_EQ(got.listType, e.listType) << c.what;
        EXPECT_EQ(got.items, e.items) << c.what;
        EXPECT_EQ(got.states, e.states) << c.what;
        EXPECT_EQ(got.levelSlots, e.levelSlots) << c.what;
        EXPECT_EQ(got.switches, e.switches) << c.what;
        EXPECT_EQ(got.switchValues, e.switchValues) << c.what;
        EXPECT_TRUE(fake.writes.empty()) << c.what; // discovery itself writes nothing
        EXPECT_EQ(mixerGetNumDevs(), c.expected.outcome == "none" ? 0u : 1u) << c.what;
    }
}

TEST(MixerLayer, NoMixerOpensNothingAndReportsNoDestinations) {
    FakeMixer fake;
    // Starts at a value other than 0, so the check below shows that a failed open clears the
    // handle.
    HMIXER h = 9;
    EXPECT_EQ(mixerOpen(&h, 0, 0, 0, 0), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(h, 0u);
    MIXERCAPS caps;
    std::memset(&caps, 0xAB, sizeof caps);
    EXPECT_EQ(mixerGetDevCapsA(0, &caps, 48), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(caps.cDestinations, 0u);
    MIXERLINE line{};
    line.cbStruct = 168;
    EXPECT_EQ(mixerGetLineInfoA(0, &line, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_BADDEVICEID);
}

TEST(MixerLayer, LineInfoAndControlRecords) {
    FakeMixer fake;
    ListDevice(fake, MUX, 3);
    fake.devices[0].productName = "Fake mixer";
    // 70 letters for a name field with room for 63 and the terminator.
    fake.devices[0].destinations[1].name = std::string(70, 'n');
    MIXERCAPS caps{};
    ASSERT_EQ(mixerGetDevCapsA(0, &caps, 48), 0u);
    EXPECT_EQ(caps.cDestinations, 2u);
    EXPECT_STREQ(caps.szPname, "Fake mixer");

    MIXERLINE line{};
    line.cbStruct = 168;
    line.dwDestination = 1;
    ASSERT_EQ(mixerGetLineInfoA(0, &line, MIXER_GETLINEINFOF_DESTINATION), 0u);
    EXPECT_EQ(line.dwLineID, 10u);
    EXPECT_EQ(line.dwComponentType, DST_IN);
    EXPECT_EQ(line.cConnections, 3u);
    EXPECT_EQ(line.cControls, 1u);
    EXPECT_EQ(std::string(line.szName), std::string(63, 'n')); // cut to the field
    EXPECT_EQ(line.Target.dwType, MIXERLINE_TARGETTYPE_WAVEIN);

    line.dwSource = 2;
    ASSERT_EQ(mixerGetLineInfoA(0, &line, MIXER_GETLINEINFOF_SOURCE), 0u);
    EXPECT_EQ(line.dwLineID, 40u);
    EXPECT_TRUE(line.fdwLine & MIXERLINE_LINEF_SOURCE);
    line.dwSource = 3;
    EXPECT_EQ(mixerGetLineInfoA(0, &line, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_INVALPARAM);
    line.dwLineID = 30;
    ASSERT_EQ(mixerGetLineInfoA(0, &line, MIXER_GETLINEINFOF_LINEID), 0u);
    EXPECT_EQ(line.dwSource, 1u);
    // The id is still valid here, so the refusal can only come from the record size.
    line.cbStruct = 160;
    EXPECT_EQ(mixerGetLineInfoA(0, &line, MIXER_GETLINEINFOF_LINEID), MMSYSERR_INVALPARAM);

    MIXERLINE src{};
    src.cbStruct = 168;
    src.dwLineID = 20;
    MIXERCONTROL c{};
    ASSERT_EQ(QueryControlByType(src, VOLUME, &c), 0u);
    EXPECT_EQ(c.cbStruct, 148u);
    EXPECT_EQ(c.dwControlID, 21u);
    EXPECT_EQ(c.Bounds.lMinimum, 0);
    EXPECT_EQ(c.Bounds.lMaximum, 65535);
    // Two different failures: a known line without such a control gives MIXERR_INVALCONTROL, an
    // unknown line MIXERR_INVALLINE.
    EXPECT_EQ(QueryControlByType(src, MUX, &c), MIXERR_INVALCONTROL);
    src.dwLineID = 99;
    EXPECT_EQ(QueryControlByType(src, VOLUME, &c), MIXERR_INVALLINE);

    // All controls of a line, and one by id.
    MIXERCONTROL two[2]{};
    MIXERLINECONTROLS all{24, 20, 0, 2, 148, two};
    ASSERT_EQ(mixerGetLineControlsA(0, &all, MIXER_GETLINECONTROLSF_ALL), 0u);
    EXPECT_EQ(two[1].dwControlID, 22u);
    // The line id goes in as 0, since the control id alone decides; the layer fills in the owning
    // line, 20.
    MIXERLINECONTROLS byId{24, 0, 22, 1, 148, &c};
    ASSERT_EQ(mixerGetLineControlsA(0, &byId, MIXER_GETLINECONTROLSF_ONEBYID), 0u);
    EXPECT_EQ(byId.dwLineID, 20u);
    EXPECT_EQ(c.dwControlType, MUTE);
    MIXERLINECONTROLS wrongSize{32, 20, VOLUME, 1, 148, &c};
    EXPECT_EQ(mixerGetLineControlsA(0, &wrongSize, MIXER_GETLINECONTROLSF_ONEBYTYPE),
              MMSYSERR_INVALPARAM);
    // The outer record is right this time, but 100 bytes are too few for a control record.
    MIXERLINECONTROLS small{24, 20, VOLUME, 1, 100, &c};
    EXPECT_EQ(mixerGetLineControlsA(0, &small, MIXER_GETLINECONTROLSF_ONEBYTYPE),
              MMSYSERR_INVALPARAM);
}

TEST(MixerLayer, SelectingAnItemAndSettingLevelsAndSwitches) {
    FakeMixer fake;
    ListDevice(fake, MUX, 3);
    fake.values[11] = {1, 0, 0};
    fake.values[21] = {100};
    fake.values[22] = {0};
    HMIXER h = 0;
    ASSERT_EQ(mixerOpen(&h, 0, 0, 0, 0), 0u);

    // Choose item 3 of the multiplexer.
    uint32_t items[3] = {0, 0, 1};
    // By position: record size, control id, channels, number of items, bytes per value and buffer.
    // The count must equal the control's three items, as the call with 2 below shows.
    MIXERCONTROLDETAILS det{24, 11, 1, 3, 4, items};
    ASSERT_EQ(mixerSetControlDetails(0, &det, MIXER_SETCONTROLDETAILSF_VALUE), 0u);
    EXPECT_EQ(fake.values[11], (std::vector<int32_t>{0, 0, 1}));
    // A multiplexer takes exactly one source.
    uint32_t two[3] = {1, 0, 1};
    det.paDetails = two;
    EXPECT_EQ(mixerSetControlDetails(0, &det, MIXER_SETCONTROLDETAILSF_VALUE), MIXERR_INVALVALUE);
    // The buffer still holds two chosen items, yet the result is now MMSYSERR_INVALPARAM: a wrong
    // count is reported ahead of the bad selection.
    det.cMultipleItems = 2;
    EXPECT_EQ(mixerSetControlDetails(0, &det, MIXER_SETCONTROLDETAILSF_VALUE), MMSYSERR_INVALPARAM);

    // A level: read, replace, write; through the handle as well; clamped to the bounds.
    uint32_t level = 0;
    // A control that is not a list is addressed with 0 items. The record points at level, so
    // changing that variable is enough before the next write.
    MIXERCONTROLDETAILS vol{24, 21, 1, 0, 4, &level};
    ASSERT_EQ(mixerGetControlDetailsA(0, &vol, MIXER_GETCONTROLDETAILSF_VALUE), 0u);
    EXPECT_EQ(level, 100u);
    level = 40000;
    // With this flag the first argument is an open handle; without it, as in the neighbouring
    // calls, it is a device number.
    ASSERT_EQ(mixerSetControlDetails(h, &vol, MIXER_OBJECTF_HMIXER), 0u);
    EXPECT_EQ(fake.values[21], std::vector<int32_t>{40000});
    // Above the upper bound of 65535, so the write succeeds and the bound is stored.
    level = 70000;
    ASSERT_EQ(mixerSetControlDetails(0, &vol, 0), 0u);
    EXPECT_EQ(fake.values[21], std::vector<int32_t>{65535});

    // A switch, with room for one value more than it has items.
    uint32_t sw[2] = {5, 0};
    // The value 5 must be stored as 1, since a switch is only on or off.
    MIXERCONTROLDETAILS mute{24, 22, 1, 0, 4, sw};
    ASSERT_EQ(mixerSetControlDetails(0, &mute, 0), 0u);
    EXPECT_EQ(fake.values[22], std::vector<int32_t>{1});

    // Record and address checks.
    MIXERCONTROLDETAILS bad = vol;
    bad.cbStruct = 32;
    EXPECT_EQ(mixerGetControlDetailsA(0, &bad, 0), MMSYSERR_INVALPARAM);
    bad = vol;
    bad.dwControlID = 77;
    EXPECT_EQ(mixerGetControlDetailsA(0, &bad, 0), MIXERR_INVALCONTROL);
    bad = vol;
    bad.paDetails = nullptr;
    EXPECT_EQ(mixerGetControlDetailsA(0, &bad, 0), MMSYSERR_INVALPARAM);
    bad = vol;
    bad.cChannels = 0;
    EXPECT_EQ(mixerGetControlDetailsA(0, &bad, 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(mixerGetControlDetailsA(0, &vol, MIXER_GETCONTROLDETAILSF_LISTTEXT),
              MMSYSERR_INVALPARAM); // not a list control
    // The fake has one device, number 0, so 1 is the first number that does not exist.
    EXPECT_EQ(mixerGetControlDetailsA(1, &vol, 0), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(mixerGetControlDetailsA(h + 100, &vol, MIXER_OBJECTF_HMIXER), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mixerClose(h), 0u);
    EXPECT_EQ(mixerClose(h), MMSYSERR_INVALHANDLE);
    // Counts the accepted writes: the item choice, the levels 40000 and 70000, and the switch. The
    // two refused selections must not reach the backend.
    EXPECT_EQ(fake.writes.size(), 4u);
}

TEST(MixerLayer, NamesAreCutAtCharacterBoundaries) {
    const std::string cyrillic70 = [] {
        std::string s;
        for (int i = 0; i < 70; ++i) s += "\xD0\x96"; // Ж
        return s;
    }();
    // The size is that of the whole field in bytes, terminator included.
    struct NameCase {
        const char* what;
        std::string text;
        size_t size;
        std::string expected;
    };
    // Two limits apply: the bytes of the field less its terminator, and 64 characters. In 8 bytes,
    // "abcdef" leaves one free, too few for a two-byte letter, so it is dropped whole. In 64
    // bytes, 63 are usable and hold 31 Cyrillic letters, 62 bytes. In the large field, 70 letters
    // stop at 64, which is 128 bytes.
    const NameCase cases[] = {
        {"a two-byte letter at the cut", "abcdef\xD0\x96xyz", 8, "abcdef"},
        {"short", "ab", 8, "ab"},
        {"70 Cyrillic letters keep 64", cyrillic70, MIXER_LIST_TEXT_BYTES,
         cyrillic70.substr(0, 128)},
        {"a four-byte character is one", std::string(63, 'a') + "\xF0\x9F\x8E\xB5" + "bc",
         MIXER_LIST_TEXT_BYTES, std::string(63, 'a') + "\xF0\x9F\x8E\xB5"},
        {"damaged sequences become U+FFFD",
         "a\xD0"
         "b\xFF",
         16,
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {"63 bytes of a 64-byte field", cyrillic70, 64, cyrillic70.substr(0, 62)},
    };
    for (const NameCase& c : cases) {
        // Filled with a visible character, so the check of the last byte shows that it was really
        // written, even for a text as short as "ab".
        std::vector<char> field(c.size, '#');
        CopyMixerName(field.data(), field.size(), c.text);
        EXPECT_EQ(std::string(field.data()), c.expected) << c.what;
        EXPECT_EQ(field.back(), '\0') << c.what;
    }
}

// Long Cyrillic item names reach a caller of whole records whole (up to 64 letters), and a
// caller of the older 72-byte records still gets every item, each cut at a letter's end.
TEST(MixerLayer, ListTextsInBothRecordSizes) {
    FakeMixer fake;
    ListDevice(fake, MUX, 3);
    const std::string mic = "\xD0\x92\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBD"
                            "\xD0\xBD\xD1\x8B\xD0\xB9"; // Встроенный
    std::string longName;
    for (int i = 0; i < 5; ++i) longName += mic + " ";
    // Five times ten letters and a space: 55 characters but 105 bytes, so the name is within the
    // 64-character limit yet too long for a 64-byte field.
    ASSERT_EQ(QString::fromUtf8(longName.c_str()).size(), 55);
    fake.itemNames[11] = {longName, "Line in", mic};

    std::vector<MIXERCONTROLDETAILS_LISTTEXT> whole(3);
    MIXERCONTROLDETAILS det{24, 11, 1, 3, sizeof(MIXERCONTROLDETAILS_LISTTEXT), whole.data()};
    ASSERT_EQ(mixerGetControlDetailsA(0, &det, MIXER_GETCONTROLDETAILSF_LISTTEXT), 0u);
    EXPECT_EQ(std::string(whole[0].szName), longName);
    EXPECT_EQ(std::string(whole[2].szName), mic);
    EXPECT_EQ(whole[1].dwParam1, 1u);

    // An older record is 8 bytes of parameters followed by a 64-byte name. Names therefore start
    // at offsets 8, 80 and 152, and the second record's first parameter is at 72.
    std::vector<char> old(3 * 72, '#');
    det.cbDetails = 72;
    det.paDetails = old.data();
    ASSERT_EQ(mixerGetControlDetailsA(0, &det, MIXER_GETCONTROLDETAILSF_LISTTEXT), 0u);
    const std::string cut(old.data() + 8);
    EXPECT_LE(cut.size(), 63u);
    EXPECT_EQ(longName.substr(0, cut.size()), cut);
    // Half a letter at the end would turn into a replacement character on the way through QString,
    // and the text would no longer match.
    EXPECT_EQ(QString::fromUtf8(cut.c_str()).toUtf8().toStdString(), cut); // whole letters
    EXPECT_EQ(std::string(old.data() + 72 + 8), "Line in");
    EXPECT_EQ(std::string(old.data() + 144 + 8), mic);
    uint32_t param = 0;
    // Copied out because the buffer is plain bytes, not an array of records. The value must equal
    // the one the full-size record gave for the same item.
    std::memcpy(&param, old.data() + 72, 4);
    EXPECT_EQ(param, 1u);

    det.cbDetails = 71; // smaller than either record
    EXPECT_EQ(mixerGetControlDetailsA(0, &det, MIXER_GETCONTROLDETAILSF_LISTTEXT),
              MMSYSERR_INVALPARAM);
}

} // namespace
