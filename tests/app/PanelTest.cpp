// The control panel as a user meets it: the four windows made as the program makes them, shown
// offscreen over the fake mixer, in a folder of their own (the configuration file is read from
// and written to the current folder). Tables of cases: the sound-source box for every kind of
// mixer the panel handles, the pattern controls, the configuration commands and the window's
// own steps (caption height, exit, help, the configuration file at close).
#include "app/ConfigRecord.h"
#include "app/ProgramIcon.h"
#include "app/ProgramWindows.h"
#include "tests/common/TestSupport.h"
#include "tests/support/FakeMixer.h"
#include "tests/support/MixerModels.h"
#include "tests/support/ScriptedWaveIn.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProxyStyle>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

using testsupport::MessageBoxCatcher;
using testsupport::PumpUntil;

constexpr uint32_t MUX = MIXERCONTROL_CONTROLTYPE_MUX, MIXER = MIXERCONTROL_CONTROLTYPE_MIXER,
                   VOLUME = MIXERCONTROL_CONTROLTYPE_VOLUME, MUTE = MIXERCONTROL_CONTROLTYPE_MUTE;
constexpr uint32_t DST_IN = MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                   DST_OUT = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,
                   SRC = MIXERLINE_COMPONENTTYPE_SRC_LINE;

using mixermodels::Line;

// Short names as the panel captions its source switches ("Switch 22").
MixerControlModel Control(uint32_t id, uint32_t type, uint32_t items = 0, int32_t max = 65535,
                          int32_t min = 0) {
    return mixermodels::Control(id, type, items, max, min, "Switch ");
}

// A recording destination with a list control (id 11) of three items and three source lines:
// line 0 with a volume (21), line 1 with a volume (31), line 2 with none.
void ListMixer(FakeMixer& f, uint32_t listType, std::vector<int32_t> states) {
    MixerModel m;
    m.destinations.push_back(Line(1, DST_OUT, {Control(2, VOLUME)}));
    m.destinations.push_back(Line(10, DST_IN, {Control(11, listType, 3)},
                                  {Line(20, SRC, {Control(21, VOLUME)}),
                                   Line(30, SRC, {Control(31, VOLUME)}), Line(40, SRC, {})}));
    f.devices = {m};
    f.itemNames[11] = {"Микрофон", "Line in", "What is played"};
    f.values[11] = std::move(states);
    f.values[21] = {20000};
    f.values[31] = {40000};
}

// Sets the caption height the window system reports.
class CaptionStyle : public QProxyStyle {
public:
    explicit CaptionStyle(int height) : QProxyStyle(QStringLiteral("fusion")), height_(height) {}
    int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
        return m == PM_TitleBarHeight ? height_ : QProxyStyle::pixelMetric(m, o, w);
    }

private:
    int height_;
};

// A backend whose description fails with an exception.
class ThrowingMixer : public MixerBackend {
public:
    ThrowingMixer() : previous_(SetMixerBackend(this)) {}
    ~ThrowingMixer() override { SetMixerBackend(previous_); }
    uint32_t DeviceCount() override { return 1; }
    MMRESULT Describe(uint32_t, MixerModel*) override { throw std::runtime_error("gone"); }
    MMRESULT ListTexts(uint32_t, const MixerControlModel&,
                       std::vector<MIXERCONTROLDETAILS_LISTTEXT>*) override {
        return MMSYSERR_ERROR;
    }
    MMRESULT GetValues(uint32_t, const MixerControlModel&, std::vector<int32_t>*) override {
        return MMSYSERR_ERROR;
    }
    MMRESULT SetValues(uint32_t, const MixerControlModel&, const std::vector<int32_t>&) override {
        return MMSYSERR_ERROR;
    }

private:
    MixerBackend* previous_;
};

// The program's windows in a folder of their own, with the message boxes caught.
class Panel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QApplication::setStyle(new CaptionStyle(19));
    }
    void TearDown() override {
        forms.reset();
        QDir::setCurrent(previousDir);
        QApplication::setStyle(QStringLiteral("fusion"));
    }
    // Makes the windows and shows the main window (its set-up runs at that showing).
    ControlPanel& Open() {
        forms = std::make_unique<ProgramWindows>();
        forms->panel.show();
        return forms->panel;
    }
    void WriteFile(const QByteArray& bytes) {
        QFile f(dir.filePath(QStringLiteral("LMT.cng")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray FileOf(const std::vector<TConfigRecord>& records, int32_t index) {
        QByteArray b(8, 0);
        qToLittleEndian<int32_t>(index, b.data());
        qToLittleEndian<int32_t>(static_cast<int32_t>(records.size()), b.data() + 4);
        for (const TConfigRecord& r : records)
            b.append(reinterpret_cast<const char*>(&r), sizeof r);
        return b;
    }
    static TConfigRecord Record(const QString& name) {
        TConfigRecord r{};
        FillBuiltInConfig(r);
        SetConfigName(r, name);
        r.LineWidth = 10;
        r.Sensitivity = 7;
        return r;
    }
    QStringList SourceCaptions() const {
        QStringList out;
        for (QAbstractButton* b : forms->panel.sourceBox->controls()) out << b->text();
        return out;
    }

    QTemporaryDir dir;
    QString previousDir;
    FakeMixer fake;
    MessageBoxCatcher boxes;
    std::unique_ptr<ProgramWindows> forms;
};

// ---- the sound-source box -------------------------------------------------------------------

struct MixerCase {
    const char* name;
    std::function<void(FakeMixer&)> build;
    QStringList captions;      // of the created controls, top to bottom
    bool radio;                // radio buttons (list) or check boxes (switches)
    std::vector<bool> checked; // of the created controls
    int selected;              // SelectedSource
    bool bound;                // levelSlider bound to a level control
    int position;              // levelSlider's position
    bool sliderEnabled, startEnabled, label6;
    QStringList messages;
    std::vector<int32_t> listAfter; // the list control's values afterwards (id 11), if any
};

// A source's name is UTF-8 of up to 64 characters: a Cyrillic name of 64 letters (128 bytes)
// reaches its radio button whole, not cut at 64 bytes.
TEST_F(Panel, SourceNamesOfSixtyFourCyrillicLettersShowWhole) {
    const QString longName = QStringLiteral("Монитор встроенного аудио, аналоговый стерео-выход")
                                 .leftJustified(64, QChar(0x0416)); // padded with Ж
    ASSERT_EQ(longName.size(), 64);
    ListMixer(fake, MUX, {1, 0, 0});
    fake.itemNames[11][0] = longName.toStdString();
    Open();
    ASSERT_FALSE(SourceCaptions().isEmpty());
    EXPECT_EQ(SourceCaptions().front(), longName);
}

TEST_F(Panel, SoundSourceBoxForEveryMixer) {
    const QString names[] = {QStringLiteral("Микрофон"), QStringLiteral("Line in"),
                             QStringLiteral("What is played")};
    const QStringList three{names[0], names[1], names[2]};
    const MixerCase cases[] = {
        {"MUX, second item on",
         [](FakeMixer& f) {
             ListMixer(f, MUX, {0, 1, 0});
         },
         three,
         true,
         {false, true, false},
         2,
         true,
         40000,
         true,
         true,
         false,
         {},
         {0, 1, 0}},
        {"MIXER, first and third on: the last one stays",
         [](FakeMixer& f) {
             ListMixer(f, MIXER, {1, 0, 1});
         },
         three,
         true,
         {false, false, true},
         3,
         false,
         1,
         true,
         true,
         false,
         {},
         {0, 0, 1}},
        {"volume only, with two mute switches",
         [](FakeMixer& f) {
             MixerModel m;
             m.destinations.push_back(Line(10, DST_IN, {Control(11, VOLUME, 0, 100)},
                                           {Line(20, SRC, {Control(22, MUTE, 0, 1)}),
                                            Line(30, SRC, {Control(31, VOLUME)}),
                                            Line(40, SRC, {Control(42, MUTE, 0, 1)})}));
             f.devices = {m};
             f.values[11] = {60};
             f.values[22] = {1};
             f.values[42] = {0};
         },
         {"Switch 22", "Switch 42"},
         false,
         {true, false},
         1,
         true,
         60,
         true,
         true,
         false,
         {},
         {}},
        {"no mixer",
         [](FakeMixer& f) { f.devices.clear(); },
         {},
         true,
         {},
         0,
         false,
         1,
         false,
         false,
         true,
         {"В системе отсутствует микшер звука."},
         {}},
        {"unsupported mixer",
         [](FakeMixer& f) {
             MixerModel m;
             m.destinations.push_back(Line(10, DST_IN, {Control(12, MUTE, 0, 1)}));
             m.destinations.push_back(Line(50, DST_IN, {Control(51, VOLUME)}));
             f.devices = {m};
         },
         {},
         true,
         {},
         0,
         false,
         1,
         false,
         true,
         true,
         {"Ошибка при опросе драйвера звуковой карты."},
         {}},
        {"error 0: a list without items",
         [](FakeMixer& f) {
             ListMixer(f, MUX, {});
             f.devices[0].destinations[1].controls[0].items = 0;
         },
         {},
         true,
         {},
         0,
         false,
         1,
         true,
         true,
         false,
         {"Ошибка 0 опроса драйвера."},
         {}},
        {"error 1: names unreadable",
         [](FakeMixer& f) {
             ListMixer(f, MUX, {0, 1, 0});
             f.failListText[11] = MMSYSERR_ERROR;
         },
         {},
         true,
         {},
         0,
         false,
         1,
         true,
         true,
         false,
         {"Ошибка 1 опроса драйвера."},
         {}},
        {"error 2: states unreadable",
         [](FakeMixer& f) {
             ListMixer(f, MUX, {0, 1, 0});
             f.failGet[11] = MMSYSERR_ERROR;
         },
         {},
         true,
         {},
         0,
         false,
         1,
         true,
         true,
         false,
         {"Ошибка 2 опроса драйвера."},
         {}},
        {"two recording destinations: stacked, the second one's tables",
         [](FakeMixer& f) {
             ListMixer(f, MUX, {1, 0, 0});
             f.devices[0].destinations.push_back(
                 Line(60, DST_IN, {Control(61, MUX, 2)},
                      {Line(70, SRC, {Control(71, VOLUME, 1000)}), Line(80, SRC, {})}));
             f.itemNames[61] = {"Second A", "Second B"};
             f.values[61] = {1, 0};
             f.values[71] = {700};
         },
         // Radio buttons side by side are one group: the second destination's on item turns
         // the first one's off.
         {names[0], names[1], names[2], "Second A", "Second B"},
         true,
         {false, false, false, true, false},
         1,
         true,
         700,
         true,
         true,
         false,
         {},
         {1, 0, 0}},
    };
    for (const MixerCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake.devices.clear();
        fake.itemNames.clear();
        fake.values.clear();
        fake.failGet.clear();
        fake.failListText.clear();
        c.build(fake);
        boxes.clear();
        ControlPanel& f = Open();
        EXPECT_EQ(SourceCaptions(), c.captions);
        for (size_t i = 0; i < f.sourceBox->controls().size(); ++i) {
            QAbstractButton* b = f.sourceBox->controls()[i];
            EXPECT_EQ(qobject_cast<QRadioButton*>(b) != nullptr, c.radio);
            EXPECT_EQ(b->geometry(), QRect(8, 4 + 21 * int(i),
                                           f.fontMetrics().horizontalAdvance(b->text()) + 20, 17));
            if (i < c.checked.size()) {
                EXPECT_EQ(b->isChecked(), c.checked[i]) << i;
            }
        }
        EXPECT_EQ(f.sourceBox->selectedSource(), c.selected);
        EXPECT_EQ(f.session().levelBound(), c.bound);
        EXPECT_EQ(f.levelSlider->Position(), c.position);
        EXPECT_EQ(f.levelSlider->isEnabled(), c.sliderEnabled);
        EXPECT_EQ(f.startButton->isEnabled(), c.startEnabled);
        EXPECT_EQ(f.sensitivitySlider->isEnabled(), c.startEnabled);
        EXPECT_EQ(f.sourceMessage->isVisibleTo(&f), c.label6);
        EXPECT_EQ(boxes.texts(), c.messages);
        if (!c.listAfter.empty()) {
            EXPECT_EQ(fake.values[11], c.listAfter);
        }
        forms.reset();
    }
}

TEST_F(Panel, UnsupportedMixerExplainsItselfInTheSourceMessage) {
    MixerModel m;
    m.destinations.push_back(Line(10, DST_IN, {}));
    fake.devices = {m};
    ControlPanel& f = Open();
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].kind, MessageKind::Information);
    EXPECT_TRUE(
        f.sourceMessage->text().startsWith(QStringLiteral("Нестандартная конфигурация микшера.")));
}

TEST_F(Panel, ExceptionDuringDiscoveryIsReported) {
    ThrowingMixer throwing;
    ControlPanel& f = Open();
    EXPECT_EQ(boxes.texts(),
              QStringList{QStringLiteral("Ошибка при опросе драйвера звуковой карты.")});
    EXPECT_EQ(boxes.shown()[0].kind, MessageKind::Information);
    EXPECT_TRUE(f.sourceBox->controls().empty());
}

TEST_F(Panel, ChoosingSourcesAndLevels) {
    ListMixer(fake, MUX, {1, 0, 0});
    ControlPanel& f = Open();
    ASSERT_EQ(f.sourceBox->controls().size(), 3u);
    EXPECT_EQ(f.levelSlider->Min(), 0);
    EXPECT_EQ(f.levelSlider->Max(), 65535);
    EXPECT_EQ(f.levelSlider->Frequency(), 6553);
    EXPECT_EQ(f.session().LevelStep, 4095);
    // The built-in Dynamics (1) left the source's level as it was.
    EXPECT_EQ(fake.values[21], std::vector<int32_t>{20000});
    EXPECT_EQ(f.levelSlider->Position(), 20000);

    // Clicking the source that is on writes nothing.
    fake.writes.clear();
    f.sourceBox->controls()[0]->click();
    EXPECT_TRUE(fake.writes.empty());

    // Another source: the list has it alone, the slider shows its level. Showing that level
    // writes it neither back to the source nor into the configuration.
    const int32_t dynamics = f.session().CurrentConfig.Dynamics;
    fake.writes.clear();
    f.sourceBox->controls()[1]->click();
    EXPECT_EQ(fake.values[11], (std::vector<int32_t>{0, 1, 0}));
    EXPECT_EQ(f.sourceBox->selectedSource(), 2);
    EXPECT_EQ(f.levelSlider->Position(), 40000);
    EXPECT_EQ(f.session().CurrentConfig.Dynamics, dynamics);
    ASSERT_EQ(fake.writes.size(), 1u);
    EXPECT_EQ(fake.writes[0].first, 11u) << "only the list control is written";
    f.levelSlider->SetPosition(12345);
    EXPECT_EQ(fake.values[31], std::vector<int32_t>{12345});
    EXPECT_EQ(forms->panel.session().CurrentConfig.Dynamics, 12345);

    // A source without a level control leaves the slider unbound: it moves nothing.
    f.sourceBox->controls()[2]->click();
    EXPECT_FALSE(f.session().levelBound());
    fake.writes.clear();
    f.levelSlider->SetPosition(100);
    EXPECT_TRUE(fake.writes.empty());
    EXPECT_EQ(forms->panel.session().CurrentConfig.Dynamics, 100);
}

TEST_F(Panel, SourcesThatChangeAfterDiscovery) {
    ListMixer(fake, MUX, {1, 0, 0});
    ControlPanel& f = Open();
    ASSERT_EQ(f.sourceBox->controls().size(), 3u);
    // The server loses two sources; the box still shows them, choosing them does not crash.
    fake.devices[0].destinations[1].sources.resize(1);
    fake.devices[0].destinations[1].controls[0].items = 1;
    f.sourceBox->controls()[2]->click();
    f.sourceBox->controls()[1]->click();
    f.levelSlider->SetPosition(5);
    f.sourceBox->controls()[0]->click();
    EXPECT_EQ(f.sourceBox->selectedSource(), 1);
    EXPECT_TRUE(f.session().levelBound());
}

// The mixer is watched. None at start: the one message, Start and the sliders disabled. One
// that comes then fills the box, binds the level, applies the configuration's Dynamics by the
// rule for 1..16, and enables Start, without a restart.
TEST_F(Panel, AMixerThatComesLateFillsTheBox) {
    struct Case {
        int32_t dynamics;
        int32_t level; // of the chosen source (line 1, 40000 before) afterwards
    };
    for (const Case c : {Case{1, 40000}, Case{16, 40000}, Case{30000, 30000}, Case{0, 0}}) {
        SCOPED_TRACE(c.dynamics);
        forms.reset();
        boxes.clear();
        fake.devices.clear();
        TConfigRecord r = Record(QStringLiteral("Тихо"));
        r.Dynamics = c.dynamics;
        WriteFile(FileOf({r}, 0));
        ControlPanel& f = Open();
        EXPECT_EQ(boxes.texts(),
                  QStringList{QStringLiteral("В системе отсутствует микшер звука.")});
        EXPECT_FALSE(f.startButton->isEnabled());
        EXPECT_FALSE(f.sensitivitySlider->isEnabled());
        EXPECT_FALSE(f.levelSlider->isEnabled());
        EXPECT_TRUE(f.sourceMessage->isVisible());
        EXPECT_TRUE(f.sourceBox->controls().empty());

        ListMixer(fake, MUX, {0, 1, 0});
        emit mixerWatch()->devicesChanged();
        EXPECT_EQ(SourceCaptions(),
                  (QStringList{QStringLiteral("Микрофон"), QStringLiteral("Line in"),
                               QStringLiteral("What is played")}));
        ASSERT_EQ(f.sourceBox->controls().size(), 3u);
        EXPECT_TRUE(f.sourceBox->controls()[1]->isChecked());
        EXPECT_EQ(f.sourceBox->selectedSource(), 2);
        EXPECT_TRUE(f.session().levelBound());
        EXPECT_EQ(f.levelSlider->Max(), 65535);
        EXPECT_EQ(f.levelSlider->Position(), c.level);
        EXPECT_EQ(fake.values[31], std::vector<int32_t>{c.level});
        EXPECT_EQ(f.session().CurrentConfig.Dynamics, c.dynamics);
        EXPECT_TRUE(f.levelSlider->isEnabled());
        EXPECT_TRUE(f.sensitivitySlider->isEnabled());
        EXPECT_TRUE(f.startButton->isEnabled());
        EXPECT_FALSE(f.sourceMessage->isVisible());
        EXPECT_FALSE(f.sourceBox->sourceUnavailable());
        EXPECT_EQ(boxes.texts().size(), 1) << "the mixer's coming said something";
    }
}

// A mixer that goes away while the panel is open: the box empties and says the source is
// unavailable, the level is disabled, Start says why and starts nothing; back again, the box is
// built anew from what the mixer reports now and takes the level the user had set.
TEST_F(Panel, AMixerThatGoesAndComesBack) {
    ListMixer(fake, MUX, {1, 0, 0});
    ControlPanel& f = Open();
    ASSERT_EQ(f.sourceBox->controls().size(), 3u);
    f.levelSlider->SetPosition(25000);
    ASSERT_EQ(fake.values[21], std::vector<int32_t>{25000});

    fake.devices.clear();
    emit mixerWatch()->devicesChanged();
    EXPECT_TRUE(f.sourceBox->sourceUnavailable());
    EXPECT_TRUE(f.sourceBox->controls().empty());
    EXPECT_EQ(f.sourceBox->selectedSource(), 0);
    EXPECT_FALSE(f.session().levelBound());
    EXPECT_FALSE(f.levelSlider->isEnabled());
    EXPECT_TRUE(f.sourceMessage->isVisible());
    EXPECT_EQ(f.sourceMessage->text(),
              QStringLiteral("Источник звука недоступен: нет связи со звуковым сервером."));
    EXPECT_TRUE(f.startButton->isEnabled()) << "Start is there to say why";
    EXPECT_TRUE(boxes.texts().isEmpty());

    ScriptedWaveIn wave;
    bool patternShown = false;
    QTimer::singleShot(0, &forms->patternWindow, [&] {
        patternShown = forms->patternWindow.isVisible();
        forms->patternWindow.close();
    });
    f.onStartReleased();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral(
                                 "Сеанс не начат: нет связи со звуковым сервером. Сеанс "
                                 "можно будет начать, когда сервер снова будет доступен.")});
    QCoreApplication::processEvents();
    EXPECT_FALSE(patternShown);
    EXPECT_TRUE(wave.calls.empty()) << "a device was opened";

    // Back, with another source on: the box is the mixer's now, the level the one set.
    boxes.clear();
    ListMixer(fake, MUX, {0, 1, 0});
    emit mixerWatch()->devicesChanged();
    ASSERT_EQ(f.sourceBox->controls().size(), 3u);
    EXPECT_FALSE(f.sourceBox->sourceUnavailable());
    EXPECT_FALSE(f.sourceMessage->isVisible());
    EXPECT_TRUE(f.levelSlider->isEnabled());
    EXPECT_TRUE(f.sourceBox->controls()[1]->isChecked());
    EXPECT_EQ(f.sourceBox->selectedSource(), 2);
    EXPECT_TRUE(f.session().levelBound());
    EXPECT_EQ(f.levelSlider->Position(), 25000);
    EXPECT_EQ(fake.values[31], std::vector<int32_t>{25000});
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    // Start works again.
    QTimer::singleShot(0, &forms->patternWindow, [&] {
        patternShown = forms->patternWindow.isVisible();
        forms->patternWindow.close();
    });
    f.onStartReleased();
    EXPECT_TRUE(patternShown);
    EXPECT_FALSE(wave.calls.empty());
}

// The box shows the item the mixer reports on: when the mixer says its list changed by itself
// (the item on followed the server's default), and after a click the mixer did not take.
TEST_F(Panel, TheBoxShowsTheItemTheMixerReportsOn) {
    ListMixer(fake, MUX, {1, 0, 0});
    ControlPanel& f = Open();
    ASSERT_EQ(f.sourceBox->controls().size(), 3u);
    fake.writes.clear();
    fake.values[11] = {0, 1, 0};
    emit mixerWatch()->controlChanged(21); // another control: nothing to show
    EXPECT_TRUE(f.sourceBox->controls()[0]->isChecked());
    emit mixerWatch()->controlChanged(11);
    EXPECT_TRUE(f.sourceBox->controls()[1]->isChecked());
    EXPECT_FALSE(f.sourceBox->controls()[0]->isChecked());
    EXPECT_EQ(f.sourceBox->selectedSource(), 2);
    EXPECT_EQ(f.levelSlider->Position(), 40000);
    EXPECT_TRUE(fake.writes.empty()) << "showing wrote to the mixer";

    fake.failSet[11] = MMSYSERR_ERROR;
    f.sourceBox->controls()[0]->click();
    EXPECT_TRUE(f.sourceBox->controls()[1]->isChecked()) << "a choice not taken stays shown";
    EXPECT_FALSE(f.sourceBox->controls()[0]->isChecked());
    EXPECT_EQ(f.sourceBox->selectedSource(), 2);
    EXPECT_EQ(f.levelSlider->Position(), 40000);
}

// Sources that come and go while the panel is open: the box is built anew a moment after the
// mixer says its lines changed, one rebuild for a burst. The mixer numbers its items, lines and
// controls by their place in the list as it is now, so a source plugged in before the chosen
// one moves the chosen one down and gives its controls to the new one; the box follows. The
// user's choice stays on, the level stays bound to it with its value, the configuration's
// Dynamics is not applied again, the message stays hidden and a running session keeps its
// device. A chosen source that goes away: the default the mixer then reports is shown.
TEST_F(Panel, SourcesPluggedInAndOutRebuildTheBox) {
    // Three sources as the mixer numbers them now: list control 11; line k at id 20 + 10 k with
    // its volume at 21 + 10 k; levels given by name, the last source without a level control.
    auto plug = [this](std::vector<std::string> names, std::vector<int32_t> levels,
                       std::vector<int32_t> states) {
        MixerLineModel dest = Line(10, DST_IN, {Control(11, MUX, uint32_t(names.size()))});
        for (uint32_t k = 0; k < names.size(); ++k) {
            const uint32_t line = 20 + 10 * k;
            dest.sources.push_back(k < levels.size() ? Line(line, SRC, {Control(line + 1, VOLUME)})
                                                     : Line(line, SRC, {}));
            if (k < levels.size()) fake.values[line + 1] = {levels[k]};
        }
        MixerModel m;
        m.destinations = {dest};
        fake.devices = {m};
        fake.itemNames[11] = std::move(names);
        fake.values[11] = std::move(states);
    };
    plug({"Микрофон", "Line in", "What is played"}, {20000, 40000}, {1, 0, 0});
    TConfigRecord r = Record(QStringLiteral("Громко"));
    r.Dynamics = 30000;
    WriteFile(FileOf({r}, 0));
    ControlPanel& f = Open();
    ASSERT_EQ(fake.values[21], std::vector<int32_t>{30000}) << "the configuration's level";
    f.sourceBox->controls()[1]->click(); // the user's choice: "Line in", at its own level
    ASSERT_EQ(f.levelSlider->Position(), 40000);
    ASSERT_EQ(f.session().CurrentConfig.Dynamics, 30000);
    const QList<QAbstractButton*> before(f.sourceBox->controls().begin(),
                                         f.sourceBox->controls().end());
    int destroyed = 0;
    for (QAbstractButton* b : before)
        QObject::connect(b, &QObject::destroyed, [&destroyed] { ++destroyed; });
    auto checkedCaption = [&] {
        for (QAbstractButton* b : f.sourceBox->controls())
            if (b->isChecked()) return b->text();
        return QString();
    };

    // A headset plugged in: its source comes before the chosen one, which becomes item 3 and
    // has line 40's controls now, while 31 is the headset's. Three changes, one rebuild.
    plug({"Микрофон", "Headset", "Line in", "What is played"}, {30000, 50000, 40000}, {0, 0, 1, 0});
    fake.writes.clear();
    for (int i = 0; i < 3; ++i) emit mixerWatch()->linesChanged();
    ASSERT_TRUE(PumpUntil([&] { return f.sourceBox->controls().size() == 4; }));
    QCoreApplication::processEvents(); // a second rebuild would be done by now
    EXPECT_EQ(SourceCaptions(),
              (QStringList{QStringLiteral("Микрофон"), QStringLiteral("Headset"),
                           QStringLiteral("Line in"), QStringLiteral("What is played")}));
    EXPECT_EQ(destroyed, 3) << "the old buttons were not all deleted";
    EXPECT_EQ(checkedCaption(), QStringLiteral("Line in"));
    EXPECT_EQ(f.sourceBox->selectedSource(), 3);
    EXPECT_EQ(f.sourceBox->controls()[2]->property("Tag").toInt(), 3);
    EXPECT_TRUE(f.session().levelBound());
    EXPECT_EQ(f.levelSlider->Position(), 40000) << "bound to the headset's control?";
    EXPECT_EQ(f.session().CurrentConfig.Dynamics, 30000);
    // The one write is the list's own state, shown again: no level was written.
    EXPECT_EQ(fake.writes, (decltype(fake.writes){{11, {0, 0, 1, 0}}}));
    EXPECT_EQ(fake.values[31], std::vector<int32_t>{50000});
    EXPECT_EQ(fake.values[41], std::vector<int32_t>{40000});
    EXPECT_FALSE(f.sourceMessage->isVisible());
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    // Each button chooses the source it shows, and the level follows it.
    f.sourceBox->controls()[1]->click();
    EXPECT_EQ(fake.values[11], (std::vector<int32_t>{0, 1, 0, 0}));
    EXPECT_EQ(f.levelSlider->Position(), 50000);
    f.levelSlider->SetPosition(45000);
    EXPECT_EQ(fake.values[31], std::vector<int32_t>{45000});

    // A session runs while the chosen headset is unplugged: the box shows the default the mixer
    // reports on now, with its level; the session keeps its device.
    ScriptedWaveIn wave;
    bool shown = false, rebuilt = false;
    std::vector<std::string> callsWhilePlugging;
    QTimer::singleShot(0, &forms->patternWindow, [&] {
        shown = forms->patternWindow.isVisible();
        const std::vector<std::string> atStart = wave.calls;
        plug({"Микрофон", "Line in", "What is played"}, {30000, 40000}, {1, 0, 0});
        emit mixerWatch()->linesChanged();
        rebuilt = PumpUntil([&] { return f.sourceBox->controls().size() == 3; });
        callsWhilePlugging.assign(wave.calls.begin() + std::ssize(atStart), wave.calls.end());
        EXPECT_TRUE(wave.IsOpen());
        forms->patternWindow.close();
    });
    f.onStartReleased();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(rebuilt);
    EXPECT_TRUE(callsWhilePlugging.empty()) << "the session's device was stopped or opened again";
    EXPECT_EQ(SourceCaptions(), (QStringList{QStringLiteral("Микрофон"), QStringLiteral("Line in"),
                                             QStringLiteral("What is played")}));
    EXPECT_EQ(checkedCaption(), QStringLiteral("Микрофон"));
    EXPECT_EQ(f.sourceBox->selectedSource(), 1);
    EXPECT_EQ(f.levelSlider->Position(), 30000);
    EXPECT_EQ(f.session().CurrentConfig.Dynamics, 45000) << "what the user set last";
    EXPECT_FALSE(f.sourceMessage->isVisible());
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
}

// The rebuilt box keeps its scroll position where the list still reaches it, and a list that
// now fits leaves no scrolling into empty space.
TEST_F(Panel, TheRebuiltBoxKeepsItsScrollPosition) {
    auto sources = [this](uint32_t n) {
        MixerLineModel dest = Line(10, DST_IN, {Control(11, MUX, n)});
        for (uint32_t k = 0; k < n; ++k) dest.sources.push_back(Line(20 + k, SRC, {}));
        MixerModel m;
        m.destinations = {dest};
        fake.devices = {m};
        fake.itemNames[11].clear();
        for (uint32_t k = 0; k < n; ++k)
            fake.itemNames[11].push_back("Source " + std::to_string(k));
        fake.values[11].assign(n, 0);
        fake.values[11][0] = 1;
    };
    sources(9);
    ControlPanel& f = Open();
    QScrollBar* bar = f.sourceBox->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 40);
    bar->setValue(40);
    sources(10);
    emit mixerWatch()->linesChanged();
    ASSERT_TRUE(PumpUntil([&] { return f.sourceBox->controls().size() == 10; }));
    EXPECT_EQ(bar->value(), 40);
    sources(2);
    emit mixerWatch()->linesChanged();
    ASSERT_TRUE(PumpUntil([&] { return f.sourceBox->controls().size() == 2; }));
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(Panel, MuteSwitchesSetTheirOwnValue) {
    MixerModel m;
    m.destinations.push_back(Line(10, DST_IN, {Control(11, VOLUME, 0, 15, 0)},
                                  {Line(20, SRC, {Control(22, MUTE, 0, 1)}), Line(30, SRC, {}),
                                   Line(40, SRC, {Control(42, MUTE, 0, 1)})}));
    fake.devices = {m};
    fake.values[11] = {9};
    fake.values[22] = {0};
    fake.values[42] = {1};
    ControlPanel& f = Open();
    ASSERT_EQ(f.sourceBox->controls().size(), 2u);
    EXPECT_EQ(f.sourceBox->controls()[1]->property("Tag").toInt(), 3);
    for (const auto& [id, values] : fake.writes)
        EXPECT_NE(id % 10, 2u) << "showing the switches' states writes none of them";
    f.sourceBox->controls()[0]->click();
    EXPECT_EQ(fake.values[22], std::vector<int32_t>{1});
    f.sourceBox->controls()[1]->click();
    EXPECT_EQ(fake.values[42], std::vector<int32_t>{0});
    // Bounds 0..15: Frequency 1, LevelStep 0; a design-range Dynamics is written as it is.
    EXPECT_EQ(f.levelSlider->Frequency(), 1);
    EXPECT_EQ(f.session().LevelStep, 0);
    EXPECT_EQ(fake.values[11], std::vector<int32_t>{1});
}

// The recording level a configuration sets: a design-range value (1..16) with a wider control
// bound leaves the level; any other value is written.
TEST_F(Panel, DynamicsOfAConfiguration) {
    struct Case {
        int32_t dynamics;
        int32_t level; // the source's level afterwards
    };
    for (const Case& c : {Case{1, 20000}, Case{16, 20000}, Case{17, 17}, Case{0, 0},
                          Case{30000, 30000}, Case{70000, 65535}}) {
        SCOPED_TRACE(c.dynamics);
        ListMixer(fake, MUX, {1, 0, 0});
        TConfigRecord r = Record(QStringLiteral("Уровень"));
        r.Dynamics = c.dynamics;
        WriteFile(FileOf({r}, 0));
        ControlPanel& f = Open();
        EXPECT_EQ(fake.values[21], std::vector<int32_t>{c.level});
        EXPECT_EQ(f.levelSlider->Position(), c.level);
        forms.reset();
    }
}

// ---- pattern controls -----------------------------------------------------------------------

TEST_F(Panel, FigureKindShowsItsPreset) {
    ListMixer(fake, MUX, {1, 0, 0});
    TConfigRecord r = Record(QStringLiteral("Виды"));
    r.FigurePresets[fkLines] = {0, 1, {}, 50, 6, 20};
    r.FigurePresets[fkBrokenLines] = {0, 0, {}, 40, 5, 10};
    r.FigurePresets[fkCurves] = {0, 1, {}, 30, 8, 12};
    r.FigurePresets[fkTriangles] = {1, 0, {}, 20, 3, 9};
    r.FigurePresets[fkRectangles] = {1, 1, {}, 10, 3, 9};
    WriteFile(FileOf({r}, 0));
    ControlPanel& f = Open();
    QSignalSpy closed(f.closedCheck, &QCheckBox::toggled);
    QSignalSpy filled(f.filledCheck, &QCheckBox::toggled);
    struct Case {
        TButtonLayer* button;
        int nodesShown, nodesMax;
        bool nodesEnabled, closedEnabled, closedChecked, filledEnabled, filledChecked;
        int trail, gradations;
        int closedToggles, filledToggles; // handler runs caused by this choice
    };
    const Case cases[] = {
        {f.brokenLinesButton, 5, 8, true, true, false, false, false, 40, 10, 1, 0},
        {f.curvesButton, 4, 4, true, true, true, false, false, 30, 12, 1, 0},
        {f.linesButton, 6, 8, true, true, true, false, false, 50, 20, 0, 0},
        {f.trianglesButton, 6, 8, false, false, true, true, true, 20, 9, 0, 1},
        {f.rectanglesButton, 6, 8, false, false, true, true, true, 10, 9, 0, 0},
        {f.brokenLinesButton, 5, 8, true, true, false, false, false, 40, 10, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        closed.clear();
        filled.clear();
        emit c.button->mouseDown(c.button, mbRight, Qt::NoModifier, 0, 0);
        EXPECT_TRUE(c.button->Down());
        EXPECT_EQ(f.figureButtons[f.session().value(PatternSession::FigureKind)], c.button);
        EXPECT_EQ(forms->panel.session().CurrentConfig.FigureKind,
                  c.button->property("Tag").toInt());
        EXPECT_EQ(forms->session.Engine.Kind, c.button->property("Tag").toInt());
        EXPECT_EQ(f.nodesSpin->value(), c.nodesShown);
        EXPECT_EQ(f.nodesSpin->maximum(), c.nodesMax);
        EXPECT_EQ(f.nodesSpin->isEnabled(), c.nodesEnabled);
        EXPECT_EQ(f.closedCheck->isEnabled(), c.closedEnabled);
        EXPECT_EQ(f.closedCheck->isChecked(), c.closedChecked);
        EXPECT_EQ(f.filledCheck->isEnabled(), c.filledEnabled);
        EXPECT_EQ(f.filledCheck->isChecked(), c.filledChecked);
        EXPECT_EQ(f.trailSpin->value(), c.trail);
        EXPECT_EQ(f.gradationsSpin->value(), c.gradations);
        EXPECT_EQ(closed.count(), c.closedToggles);
        EXPECT_EQ(filled.count(), c.filledToggles);
        for (TButtonLayer* other : f.figureButtons) {
            if (other != c.button) {
                EXPECT_FALSE(other->Down());
            }
        }
    }
    // Showing 4 for the curves' 8 nodes did not write 4 back.
    EXPECT_EQ(forms->panel.session().CurrentConfig.FigurePresets[fkCurves].Nodes, 8);
    // The filled box unchecked for broken lines wrote Filled 0 into their preset.
    EXPECT_EQ(forms->panel.session().CurrentConfig.FigurePresets[fkBrokenLines].Filled, 0);
}

TEST_F(Panel, ControlsPassTheirValues) {
    ListMixer(fake, MUX, {1, 0, 0});
    ControlPanel& f = Open();
    TPatternEngine& engine = forms->session.Engine;
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<bool()> holds;
    };
    const Case cases[] = {
        {"overlap 0 shows 0", [&] { f.overlapBar->setValue(0); },
         [&] {
             return f.overlapValue->text() == "0" &&
                    forms->panel.session().CurrentConfig.Overlap == 0 && engine.Overlap == 0;
         }},
        {"a click in the trough steps the overlap by one",
         [&] { f.overlapBar->triggerAction(QAbstractSlider::SliderPageStepAdd); },
         [&] {
             return f.overlapValue->text() == "1" &&
                    forms->panel.session().CurrentConfig.Overlap == 1 && engine.Overlap == 1;
         }},
        {"sensitivity", [&] { f.sensitivitySlider->SetPosition(3); },
         [&] {
             return forms->panel.session().CurrentConfig.Sensitivity == 3 &&
                    engine.SensitivityLevel == 3;
         }},
        {"line width", [&] { f.lineWidthSpin->setValue(17); },
         [&] {
             return forms->panel.session().CurrentConfig.LineWidth == 17 &&
                    f.session().MaxLineWidth() == 17;
         }},
        {"fixed width", [&] { f.fixedWidthCheck->setChecked(true); },
         [&] {
             return forms->panel.session().CurrentConfig.FixedLineWidth == 1 &&
                    f.session().FixedLineWidthOn();
         }},
        {"alternation", [&] { f.alternationCheck->setChecked(true); },
         [&] {
             return forms->panel.session().CurrentConfig.Alternation == 1 &&
                    f.session().AlternationOn();
         }},
        {"display time", [&] { f.patternTimeSpin->setValue(3600); },
         [&] { return forms->panel.session().CurrentConfig.PatternTime == 3600; }},
        {"trail", [&] { f.trailSpin->setValue(0); },
         [&] { return forms->panel.session().CurrentConfig.FigurePresets[fkLines].Trail == 0; }},
        {"gradations", [&] { f.gradationsSpin->setValue(2); },
         [&] {
             return forms->panel.session().CurrentConfig.FigurePresets[fkLines].Gradations == 2;
         }},
        // Unchecked leaves the window state as it was (here normal); checked maximises it.
        {"sizeable pattern window",
         [&] {
             forms->patternWindow.setWindowState(wsNormal);
             f.fullScreenCheck->setChecked(false);
         },
         [&] {
             return forms->panel.session().CurrentConfig.FullScreen == 0 &&
                    forms->patternWindow.borderStyle() == bsSizeable &&
                    forms->patternWindow.windowState() == wsNormal;
         }},
        {"full-screen pattern window", [&] { f.fullScreenCheck->setChecked(true); },
         [&] {
             return forms->panel.session().CurrentConfig.FullScreen == 1 &&
                    forms->patternWindow.borderStyle() == bsNone &&
                    forms->patternWindow.windowState() == wsMaximized;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_TRUE(c.holds());
    }
}

TEST_F(Panel, PressingThePressedSymmetryChangesNothing) {
    ListMixer(fake, MUX, {1, 0, 0});
    ControlPanel& f = Open();
    TPatternEngine& engine = forms->session.Engine;
    emit f.orderXVIIIButton->mouseDown(f.orderXVIIIButton, mbLeft, Qt::NoModifier, 0, 0);
    EXPECT_EQ(engine.SymmetryOrder, 10);
    EXPECT_EQ(forms->panel.session().CurrentConfig.Symmetry, 10);
    const int copies = engine.Copies;
    const long double slope = engine.WedgeSlope;
    emit f.orderXVIIIButton->mouseDown(f.orderXVIIIButton, mbMiddle, Qt::NoModifier, 0, 0);
    EXPECT_EQ(engine.Copies, copies);
    EXPECT_EQ(engine.WedgeSlope, slope);
    EXPECT_TRUE(f.orderXVIIIButton->Down());
    for (int tag = 1; tag <= 9; ++tag) EXPECT_FALSE(f.symmetryButtons[tag]->Down()) << tag;
}

// ---- configuration commands -----------------------------------------------------------------

TEST_F(Panel, ChoosingAndDeletingConfigurations) {
    ListMixer(fake, MUX, {1, 0, 0});
    std::vector<TConfigRecord> records;
    for (int i = 0; i < 4; ++i) {
        records.push_back(Record(QStringLiteral("Конфигурация %1").arg(i)));
        records.back().Symmetry = 6 + i; // X .. XVI
        records.back().Overlap = i;
    }
    WriteFile(FileOf(records, 1));
    ControlPanel& f = Open();
    EXPECT_EQ(f.configCombo->count(), 4);
    EXPECT_EQ(f.configCombo->currentIndex(), 1);
    EXPECT_EQ(f.configNameLabel->text(), QStringLiteral("Конфигурация 1"));
    EXPECT_TRUE(f.symmetryButtons[7]->Down()) << "XII pressed by applying";
    EXPECT_TRUE(f.deleteConfigButton->isEnabled());

    struct Case {
        const char* name;
        std::function<void()> act;
        int count, index, overlap;
        bool deleteEnabled;
    };
    const Case cases[] = {
        {"choose the last",
         [&] {
             f.configCombo->setCurrentIndex(3);
             f.onConfigChosen();
         },
         4, 3, 3, true},
        {"delete the last: the one before is chosen", [&] { f.onDeleteConfigReleased(); }, 3, 2, 2,
         true},
        {"delete in the middle: the next one moves up",
         [&] {
             f.configCombo->setCurrentIndex(1);
             f.onConfigChosen();
             f.onDeleteConfigReleased();
         },
         2, 1, 2, true},
        {"delete down to one", [&] { f.onDeleteConfigReleased(); }, 1, 0, 0, false},
        {"deleting the only one does nothing", [&] { f.onDeleteConfigReleased(); }, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(f.session().Store.ConfigList.Count(), c.count);
        EXPECT_EQ(f.configCombo->count(), c.count);
        EXPECT_EQ(f.session().Store.CurrentConfigIndex, c.index);
        EXPECT_EQ(f.configCombo->currentIndex(), c.index);
        EXPECT_EQ(f.configNameLabel->text(), ConfigName(f.session().Store.ConfigList[c.index]));
        EXPECT_EQ(f.overlapBar->value(), c.overlap);
        EXPECT_EQ(forms->panel.session().CurrentConfig.Overlap, c.overlap);
        EXPECT_EQ(f.deleteConfigButton->isEnabled(), c.deleteEnabled);
    }
}

TEST_F(Panel, ChoosingTheChosenOneOnlyRewritesTheName) {
    ListMixer(fake, MUX, {1, 0, 0});
    ControlPanel& f = Open();
    f.sensitivitySlider->SetPosition(4); // an edit not added as a configuration
    f.configNameLabel->setText(QString());
    f.onConfigChosen();
    EXPECT_EQ(f.configNameLabel->text(), QStringLiteral("Основная"));
    EXPECT_EQ(forms->panel.session().CurrentConfig.Sensitivity, 4);
}

TEST_F(Panel, BuiltInConfigurationOnFirstStart) {
    ListMixer(fake, MUX, {1, 0, 0});
    ControlPanel& f = Open();
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_EQ(f.configCombo->count(), 1);
    EXPECT_EQ(f.configNameLabel->text(), QStringLiteral("Основная"));
    // Sensitivity 0 shows 1 and stores it; symmetry IV and lines are pressed.
    EXPECT_EQ(f.sensitivitySlider->Position(), 1);
    EXPECT_EQ(forms->panel.session().CurrentConfig.Sensitivity, 1);
    EXPECT_TRUE(f.orderIVButton->Down());
    EXPECT_TRUE(f.linesButton->Down());
    EXPECT_EQ(forms->session.Engine.SymmetryOrder, 3);
    EXPECT_EQ(f.patternTimeSpin->value(), 60);
    EXPECT_EQ(f.lineWidthSpin->value(), 1) << "LineWidth 0 is brought to the spin edit's 1";
    EXPECT_EQ(forms->patternWindow.borderStyle(), bsNone);
}

// The program entry has the name dialog and the about box made once the panel's first picture
// is on the screen; a click that needs one before then has it made at once.
TEST_F(Panel, DialogsComeAfterTheFirstPaintOrWhenAskedFor) {
    ListMixer(fake, MUX, {1, 0, 0});
    struct Case {
        const char* name;
        std::function<void(ProgramWindows&)> act;       // what happens before any paint
        std::function<QDialog&(ProgramWindows&)> shown; // the dialog it shows, or none
    };
    const Case cases[] = {
        {"About released", [](ProgramWindows& w) { w.panel.onAboutReleased(); },
         [](ProgramWindows& w) -> QDialog& { return w.aboutBox(); }},
        {"add released", [](ProgramWindows& w) { w.panel.onAddConfigReleased(); },
         [](ProgramWindows& w) -> QDialog& { return w.nameDialog(); }},
        {"panel painted", [](ProgramWindows& w) { w.panel.show(); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forms.reset();
        forms = std::make_unique<ProgramWindows>(ProgramWindows::Dialogs::AfterFirstPaint);
        EXPECT_FALSE(forms->dialogsMade());
        bool seen = false;
        QTimer script; // runs inside the dialog's own loop; gone with this case if it never ran
        script.setSingleShot(true);
        QObject::connect(&script, &QTimer::timeout, [&] {
            QDialog& dialog = c.shown(*forms);
            seen = PumpUntil([&] { return dialog.isVisible(); });
            dialog.reject();
        });
        if (c.shown) script.start(0);
        c.act(*forms);
        if (c.shown) {
            EXPECT_TRUE(seen);
        } else {
            EXPECT_TRUE(PumpUntil([&] { return forms->dialogsMade(); }));
            EXPECT_EQ(forms->nameDialog().parentWidget(), &forms->panel);
            EXPECT_EQ(forms->aboutBox().parentWidget(), &forms->panel);
        }
    }
}

// The panel's icon is given to its window once its first picture is on the screen, every size.
TEST_F(Panel, TheIconComesWithTheFirstPaint) {
    ListMixer(fake, MUX, {1, 0, 0});
    forms = std::make_unique<ProgramWindows>();
    ControlPanel& f = forms->panel;
    const QList<QSize> sizes = ProgramIcon().availableSizes();
    ASSERT_EQ(sizes.size(), 8);
    EXPECT_TRUE(f.windowIcon().availableSizes().isEmpty()) << "not before the panel is shown";
    QSignalSpy painted(&f, &ControlPanel::firstPaintDone);
    f.show();
    ASSERT_TRUE(PumpUntil([&] { return painted.count() == 1; }));
    ASSERT_NE(f.windowHandle(), nullptr);
    EXPECT_EQ(f.windowHandle()->icon().availableSizes(), sizes);
    EXPECT_EQ(f.windowIcon().pixmap(32).toImage(), ProgramIcon().pixmap(32).toImage());
}

TEST_F(Panel, AddingConfigurationsThroughTheNameDialog) {
    ListMixer(fake, MUX, {1, 0, 0});
    ControlPanel& f = Open();
    // Types name (or keeps the text shown when name is null) and presses Enter or Esc.
    auto answer = [&](const QString* name, bool ok) {
        QTimer::singleShot(0, [&, name, ok] {
            ASSERT_TRUE(PumpUntil([&] { return forms->nameDialog().isVisible(); }));
            if (name) forms->nameDialog().nameEdit->setText(*name);
            QTest::keyClick(forms->nameDialog().nameEdit, ok ? Qt::Key_Return : Qt::Key_Escape);
        });
        f.onAddConfigReleased();
    };
    const QString same = QStringLiteral("Основная");
    answer(&same, true);
    f.onDeleteConfigReleased(); // one left: disabled
    ASSERT_FALSE(f.deleteConfigButton->isEnabled());
    f.patternTimeSpin->setValue(77);
    answer(&same, true);
    EXPECT_EQ(f.configCombo->count(), 2);
    EXPECT_EQ(f.configCombo->itemText(1), same) << "a name already there is added again";
    EXPECT_EQ(f.session().Store.CurrentConfigIndex, 1);
    EXPECT_EQ(f.session().Store.ConfigList[1].PatternTime, 77);
    EXPECT_TRUE(f.deleteConfigButton->isEnabled());
    EXPECT_TRUE(f.session().Store.ConfigsChanged);

    answer(nullptr, false); // cancelled: nothing changes, the dialog kept the text
    EXPECT_EQ(f.configCombo->count(), 2);
    EXPECT_EQ(forms->nameDialog().nameEdit->text(), same);

    const QString longName = QStringLiteral("Двадцать один символ!");
    answer(&longName, true);
    EXPECT_EQ(f.configNameLabel->text(), longName.left(20));
    EXPECT_EQ(f.configCombo->count(), 3);
}

// ---- the window's own steps -----------------------------------------------------------------

// Whatever the height of the style's captions, the panel keeps its design size and every
// control its design place and size (Qt scales nothing by the caption height).
TEST_F(Panel, DesignLayoutWhateverTheCaptionHeight) {
    ListMixer(fake, MUX, {1, 0, 0});
    for (const int caption : {18, 19, 20, 24, 32}) {
        SCOPED_TRACE(caption);
        QApplication::setStyle(new CaptionStyle(caption));
        ControlPanel& f = Open();
        EXPECT_EQ(f.size(), QSize(604, 441));
        EXPECT_EQ(f.startButton->geometry(), QRect(496, 12, 77, 25));
        EXPECT_EQ(f.aboutButton->geometry(), QRect(512, 92, 41, 41));
        EXPECT_EQ(f.addConfigButton->geometry(), QRect(136, 24, 18, 18));
        EXPECT_EQ(f.sourceBox->geometry(), QRect(324, 176, 201, 105));
        for (TButtonLayer* b : f.findChildren<TButtonLayer*>(Qt::FindDirectChildrenOnly)) {
            EXPECT_EQ(b->size(), QSize(b->CurrentGlyph()->Width(), b->CurrentGlyph()->Height()))
                << b->objectName().toStdString();
        }
        // The configuration name box keeps its corner of 22 at its height of 22.
        EXPECT_EQ(f.configNameFrame->RRectRgn(), 22);
        EXPECT_EQ(f.configNameFrame->geometry(), QRect(154, 22, 138, 22));
        forms.reset();
    }
}

TEST_F(Panel, ExitAndCloseBoxWriteTheFile) {
    ListMixer(fake, MUX, {1, 0, 0});
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "Exit with the right button" : "the close box");
        QFile::remove(dir.filePath(QStringLiteral("LMT.cng")));
        ControlPanel& f = Open();
        if (way == 0)
            QTest::mouseClick(f.exitButton->windowHandle() ? f.exitButton->windowHandle()
                                                           : f.windowHandle(),
                              Qt::RightButton, {}, f.exitButton->geometry().center());
        else
            f.close();
        EXPECT_FALSE(f.isVisible());
        QFile file(dir.filePath(QStringLiteral("LMT.cng")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.size(), 8 + 160);
        forms.reset();
    }
}

TEST_F(Panel, F1OpensHelpWithAnyModifiers) {
    ListMixer(fake, MUX, {1, 0, 0});
    ControlPanel& f = Open();
    for (Qt::KeyboardModifiers m :
         {Qt::KeyboardModifiers{}, Qt::KeyboardModifiers{Qt::ShiftModifier},
          Qt::KeyboardModifiers{Qt::ControlModifier}, Qt::KeyboardModifiers{Qt::AltModifier}}) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &f && w->isVisible()) w->close();
        QTest::keyClick(f.trailSpin, Qt::Key_F1, m); // the focused control does not keep it
        EXPECT_TRUE(PumpUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != &f && w->isVisible()) return true;
            return false;
        }));
    }
    EXPECT_EQ(f.trailSpin->value(), 100);
}

TEST_F(Panel, RejectedFileIsKeptBesideTheNewOne) {
    ListMixer(fake, MUX, {1, 0, 0});
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    std::vector<TConfigRecord> two{Record("A"), Record("B")};
    QByteArray shortByOne = FileOf(two, 1);
    shortByOne.chop(1);
    QByteArray badCount = FileOf(two, 0);
    qToLittleEndian<int32_t>(-3, badCount.data() + 4);
    for (const Case& c : {Case{"last record one byte short", shortByOne},
                          Case{"damaged count", badCount}, Case{"three bytes", "abc"}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(dir.filePath(QStringLiteral("LMT.cng.damaged")));
        WriteFile(c.bytes);
        boxes.clear();
        ControlPanel& f = Open();
        EXPECT_EQ(boxes.texts(),
                  QStringList{QStringLiteral("Невозможно прочитать файл конфигурации программы.")});
        EXPECT_EQ(f.session().Store.ConfigList.Count(), 1);
        f.close();
        forms.reset();
        QFile kept(dir.filePath(QStringLiteral("LMT.cng.damaged")));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.bytes);
        EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("LMT.cng"))).size(), 168);
    }
    // A good file is written over without a copy.
    QFile::remove(dir.filePath(QStringLiteral("LMT.cng.damaged")));
    Open().close();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("LMT.cng.damaged"))));
}

TEST_F(Panel, ManySourcesScrollInTheBox) {
    MixerModel m;
    MixerLineModel dest = Line(10, DST_IN, {Control(11, MUX, 9)});
    for (uint32_t k = 0; k < 9; ++k) dest.sources.push_back(Line(20 + k, SRC, {}));
    m.destinations.push_back(dest);
    fake.devices = {m};
    for (int i = 0; i < 9; ++i)
        fake.itemNames[11].push_back("A source with a rather long name, number " +
                                     std::to_string(i));
    fake.values[11] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    ControlPanel& f = Open();
    ASSERT_EQ(f.sourceBox->controls().size(), 9u);
    EXPECT_EQ(f.sourceBox->controls().back()->y(), 4 + 8 * 21);
    EXPECT_GT(f.sourceBox->verticalScrollBar()->maximum(), 0);
    EXPECT_GT(f.sourceBox->horizontalScrollBar()->maximum(), 0);
}

TEST_F(Panel, ListButtonShowsTheNameAndOpensTheList) {
    ListMixer(fake, MUX, {1, 0, 0});
    ControlPanel& f = Open();
    f.configNameLabel->setText(QString());
    emit f.configListButton->clicked(f.configListButton);
    emit f.configListButton->mouseUp(f.configListButton, mbRight, {}, 0, 0);
    EXPECT_EQ(f.configNameLabel->text(), QStringLiteral("Основная"));
    EXPECT_TRUE(PumpUntil([&] { return f.configCombo->view()->isVisible(); }));
    f.configCombo->hidePopup();
}

TEST_F(Panel, PatternWindowShowsItsPicture) {
    ListMixer(fake, MUX, {1, 0, 0});
    Open();
    PatternWindow& p = forms->patternWindow;
    EXPECT_EQ(p.windowTitle(), QStringLiteral("Lumitone   (Для прекращения нажмите клавишу Esc)"));
    EXPECT_TRUE(p.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(forms->session.Picture.size(), ProgramWindows::screenSize());
    EXPECT_EQ(forms->session.Picture.format(), QImage::Format_RGB32);
    EXPECT_FALSE(p.isVisible());
    // A window smaller than the screen shows the picture's top-left part.
    forms->session.Picture.fill(Qt::black);
    forms->session.Picture.setPixelColor(3, 2, Qt::red);
    forms->session.Picture.setPixelColor(forms->session.Picture.width() - 1, 0, Qt::green);
    p.setWindowState(wsNormal);
    p.resize(64, 48);
    const QImage shown = p.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.size(), QSize(64, 48));
    EXPECT_EQ(shown.copy(0, 0, 64, 48), forms->session.Picture.copy(0, 0, 64, 48));
}

TEST_F(Panel, StartAppliesTheWorkingCopyToTheEngine) {
    ListMixer(fake, MUX, {1, 0, 0});
    ControlPanel& f = Open();
    emit f.ellipsesButton->mouseDown(f.ellipsesButton, mbLeft, {}, 0, 0);
    emit f.orderIIButton->mouseDown(f.orderIIButton, mbLeft, {}, 0, 0);
    f.overlapBar->setValue(7);
    ScriptedWaveIn wave;
    // The session lives inside Start: it ends as soon as the pattern window's loop runs.
    QTimer::singleShot(0, &forms->patternWindow, &QWidget::close);
    f.onStartReleased();
    TPatternEngine& engine = forms->session.Engine;
    EXPECT_EQ(engine.Kind, fkEllipses);
    EXPECT_EQ(engine.SymmetryOrder, 2);
    EXPECT_EQ(engine.Overlap, 7);
    EXPECT_TRUE(f.session().CaptureStopped);
}

} // namespace
