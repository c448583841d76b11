// The program's windows in each language, as the program makes them: every text of the panel,
// the pattern window, the name dialog and the about box is the catalogue's English under
// English and the source under Russian, every caption fits its box at the panel's design
// size in both, every message the windows can show speaks the language, and so do Qt's own
// context menus of the panel's spin boxes, scroll bar and the name box.
#include "app/ProgramWindows.h"
#include "tests/common/TestSupport.h"
#include "tests/support/FakeMixer.h"
#include "tests/support/MixerModels.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace {

using testsupport::LanguageScope;
using testsupport::MessageBoxCatcher;
using testsupport::PumpUntil;

// The caption height of the design: the panel keeps its design size.
class DesignCaptionStyle : public QProxyStyle {
public:
    DesignCaptionStyle() : QProxyStyle(QStringLiteral("fusion")) {}
    int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
        return m == PM_TitleBarHeight ? 19 : QProxyStyle::pixelMetric(m, o, w);
    }
};

// The English catalogue as kept in the repository: each source text with its translations.
std::map<QString, std::set<QString>> Catalogue() {
    QFile f(QStringLiteral(LUMITONE_SOURCE_DIR "/resources/translations/lumitone_en.ts"));
    std::map<QString, std::set<QString>> out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    QXmlStreamReader xml(&f);
    QString source;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("source")) source = xml.readElementText();
        if (xml.name() == QLatin1String("translation")) out[source].insert(xml.readElementText());
    }
    return out;
}

// A push button's frame on each side of its contents.
constexpr int c_buttonMargin = 4;

bool HasCyrillic(const QString& text) {
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return text.contains(cyrillic);
}

// A recording destination with a list of two sources, each with its volume.
void TwoSources(FakeMixer& f) {
    using mixermodels::Control;
    using mixermodels::Line;
    MixerModel m;
    m.destinations.push_back(Line(
        10, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, {Control(11, MIXERCONTROL_CONTROLTYPE_MUX, 2)},
        {Line(20, MIXERLINE_COMPONENTTYPE_SRC_LINE, {Control(21, MIXERCONTROL_CONTROLTYPE_VOLUME)}),
         Line(30, MIXERLINE_COMPONENTTYPE_SRC_LINE,
              {Control(31, MIXERCONTROL_CONTROLTYPE_VOLUME)})}));
    f.devices = {m};
    f.itemNames[11] = {"Microphone", "Monitor of Speakers"};
    f.values[11] = {1, 0};
    f.values[21] = {20000};
    f.values[31] = {40000};
}

class Languages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QApplication::setStyle(new DesignCaptionStyle);
        TwoSources(fake);
    }
    void TearDown() override {
        windows.reset();
        QDir::setCurrent(previousDir);
        QApplication::setStyle(QStringLiteral("fusion"));
    }
    ControlPanel& Open() {
        windows = std::make_unique<ProgramWindows>();
        windows->panel.show();
        return windows->panel;
    }

    // Every text a user can read in the four windows, by the widget's name and the kind of
    // text: window titles, captions, labels, hints.
    std::map<QString, QString> Texts() const {
        std::map<QString, QString> out;
        const QWidget* tops[] = {&windows->panel, &windows->patternWindow, &windows->nameDialog(),
                                 &windows->aboutBox()};
        for (const QWidget* top : tops) {
            const QString window = top->metaObject()->className();
            out[window + QStringLiteral("/title")] = top->windowTitle();
            for (const QWidget* w : top->findChildren<QWidget*>()) {
                const QString key = window + QLatin1Char('/') + w->objectName();
                if (w->objectName().isEmpty()) continue;
                if (auto* l = qobject_cast<const QLabel*>(w))
                    out[key + QStringLiteral(":text")] = l->text();
                if (auto* b = qobject_cast<const QAbstractButton*>(w))
                    out[key + QStringLiteral(":text")] = b->text();
                if (auto* g = qobject_cast<const QGroupBox*>(w))
                    out[key + QStringLiteral(":title")] = g->title();
                const QVariant caption = w->property("Caption");
                if (caption.isValid()) out[key + QStringLiteral(":caption")] = caption.toString();
                out[key + QStringLiteral(":hint")] = w->toolTip();
            }
        }
        return out;
    }

    QTemporaryDir dir;
    QString previousDir;
    FakeMixer fake;
    MessageBoxCatcher boxes;
    std::unique_ptr<ProgramWindows> windows;
};

TEST_F(Languages, EveryTextIsTheCataloguesEnglishUnderEnglish) {
    const auto catalogue = Catalogue();
    ASSERT_FALSE(catalogue.empty());
    std::map<QString, QString> russian, english;
    {
        LanguageScope scope(Language::Russian);
        Open();
        russian = Texts();
        windows.reset();
    }
    {
        LanguageScope scope(Language::English);
        ASSERT_TRUE(scope.Loaded());
        Open();
        english = Texts();
    }
    ASSERT_EQ(english.size(), russian.size());
    int translated = 0;
    for (const auto& [key, source] : russian) {
        const QString& shown = english[key];
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(HasCyrillic(shown)) << shown.toStdString();
        const auto it = catalogue.find(source);
        if (it == catalogue.end()) {
            // Not a text of ours (a number, a symbol, a source's name): the same in both.
            EXPECT_EQ(shown, source);
            continue;
        }
        EXPECT_TRUE(it->second.count(shown))
            << source.toStdString() << " -> " << shown.toStdString();
        ++translated;
    }
    // The panel's captions, labels and hints, the four windows' titles, the dialog's buttons.
    EXPECT_GT(translated, 40);
    const struct {
        const char* key;
        QString ru, en;
    } spots[] = {
        {"ControlPanel/startButton:caption", QStringLiteral("Старт"), QStringLiteral("Start")},
        {"ControlPanel/exitButton:hint", QStringLiteral("Выход из программы"),
         QStringLiteral("Close Lumitone")},
        {"ControlPanel/configNameLabel:text", QStringLiteral("Основная"), QStringLiteral("Main")},
        {"PatternWindow/title", QStringLiteral("Lumitone   (Для прекращения нажмите клавишу Esc)"),
         QStringLiteral("Lumitone   (Press Esc to stop)")},
        {"ConfigNameDialog/title", QStringLiteral("Имя конфигурации"),
         QStringLiteral("Configuration name")},
        {"ConfigNameDialog/cancelButton:text", QStringLiteral("Отмена"), QStringLiteral("Cancel")},
        {"AboutBox/versionLabel:text", QStringLiteral("Версия 1.2"), QStringLiteral("Version 1.2")},
    };
    for (const auto& s : spots) {
        EXPECT_EQ(russian[QString::fromLatin1(s.key)], s.ru) << s.key;
        EXPECT_EQ(english[QString::fromLatin1(s.key)], s.en) << s.key;
    }
}

// At the panel's design size every caption fits its box: a label's text within its width (its
// lines within its height when it wraps), a check box's box and text within its width, a
// layer's caption within the layer.
TEST_F(Languages, EveryCaptionFitsItsBoxInBothLanguages) {
    for (Language language : {Language::Russian, Language::English}) {
        SCOPED_TRACE(LanguageCode(language).toStdString());
        LanguageScope scope(language);
        ASSERT_TRUE(scope.Loaded());
        ControlPanel& panel = Open();
        ASSERT_EQ(panel.size(), QSize(604, 441));
        int checked = 0;
        const QWidget* tops[] = {&panel, &windows->nameDialog(), &windows->aboutBox()};
        for (const QWidget* top : tops)
            for (const QWidget* w : top->findChildren<QWidget*>()) {
                const QString name = w->objectName();
                const QFontMetrics fm(w->font());
                if (auto* l = qobject_cast<const QLabel*>(w); l && !l->text().isEmpty()) {
                    const QRect need = fm.boundingRect(
                        QRect(0, 0, l->width(), 10000),
                        l->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine, l->text());
                    EXPECT_LE(need.width(), l->width()) << name.toStdString();
                    EXPECT_LE(need.height(), l->height()) << name.toStdString();
                    // A wrapped label breaks between words, never inside one.
                    for (const QString& word : l->text().split(QLatin1Char(' ')))
                        EXPECT_LE(fm.horizontalAdvance(word), l->width()) << name.toStdString();
                    ++checked;
                } else if (auto* c = qobject_cast<const QCheckBox*>(w); c && !c->text().isEmpty()) {
                    // The text's room beside the box, as the style lays the check box out.
                    QStyleOptionButton option;
                    option.initFrom(c);
                    option.text = c->text();
                    const QRect room =
                        c->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, c);
                    EXPECT_LE(fm.horizontalAdvance(c->text()), room.width()) << name.toStdString();
                    ++checked;
                } else if (auto* b = qobject_cast<const QPushButton*>(w)) {
                    // The icon, a gap and the text within the button's frame.
                    const int frame = 2 * c_buttonMargin;
                    EXPECT_LE(b->iconSize().width() + 4 + fm.horizontalAdvance(b->text()) + frame,
                              b->width())
                        << name.toStdString();
                    ++checked;
                } else if (const QString caption = w->property("Caption").toString();
                           !caption.isEmpty()) {
                    EXPECT_LE(fm.horizontalAdvance(caption), w->width()) << name.toStdString();
                    EXPECT_LE(fm.height(), w->height()) << name.toStdString();
                    ++checked;
                }
            }
        EXPECT_GT(checked, 30);
        windows.reset();
    }
}

// How to make each message the windows show, with its text in each language.
struct MessageCase {
    const char* name;
    std::function<void(FakeMixer&, const QString& folder)> before;
    std::function<void(ProgramWindows&)> after; // what the user does once the panel is up
    QStringList ru, en;
};

TEST_F(Languages, EveryMessageSpeaksTheLanguage) {
    const auto damaged = [](FakeMixer&, const QString& folder) {
        QFile f(QDir(folder).filePath(QStringLiteral("LMT.cng")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("short");
    };
    const auto emptyName = [](ProgramWindows& w) {
        w.nameDialog().nameEdit->clear();
        w.nameDialog().onOkClicked(); // the message; the dialog stays as it was
    };
    const MessageCase cases[] = {
        {"no mixer",
         [](FakeMixer& f, const QString&) { f.devices.clear(); },
         {},
         {QStringLiteral("В системе отсутствует микшер звука.")},
         {QStringLiteral("The system has no sound mixer.")}},
        {"unsupported mixer",
         [](FakeMixer& f, const QString&) { f.devices[0].destinations[0].controls.clear(); },
         {},
         {QStringLiteral("Ошибка при опросе драйвера звуковой карты.")},
         {QStringLiteral("Error querying the sound card driver.")}},
        {"error 0",
         [](FakeMixer& f, const QString&) { f.devices[0].destinations[0].controls[0].items = 0; },
         {},
         {QStringLiteral("Ошибка 0 опроса драйвера.")},
         {QStringLiteral("Driver query error 0.")}},
        {"error 1",
         [](FakeMixer& f, const QString&) { f.failListText[11] = MMSYSERR_ERROR; },
         {},
         {QStringLiteral("Ошибка 1 опроса драйвера.")},
         {QStringLiteral("Driver query error 1.")}},
        {"error 2",
         [](FakeMixer& f, const QString&) { f.failGet[11] = MMSYSERR_ERROR; },
         {},
         {QStringLiteral("Ошибка 2 опроса драйвера.")},
         {QStringLiteral("Driver query error 2.")}},
        {"damaged file",
         damaged,
         {},
         {QStringLiteral("Невозможно прочитать файл конфигурации программы.")},
         {QStringLiteral("Cannot read the program's configuration file.")}},
        {"empty name",
         [](FakeMixer&, const QString&) {},
         emptyName,
         {QStringLiteral("Отсутствует название конфигурации.\nВведите название конфигурации")},
         {QStringLiteral("The configuration has no name.\nEnter a name for the configuration")}},
    };
    for (const MessageCase& c : cases)
        for (Language language : {Language::Russian, Language::English}) {
            SCOPED_TRACE(std::string(c.name) + " " + LanguageCode(language).toStdString());
            LanguageScope scope(language);
            ASSERT_TRUE(scope.Loaded());
            QTemporaryDir folder;
            QDir::setCurrent(folder.path());
            TwoSources(fake);
            fake.failListText.clear();
            fake.failGet.clear();
            c.before(fake, folder.path());
            boxes.clear();
            Open();
            if (c.after) c.after(*windows);
            EXPECT_EQ(boxes.texts(), language == Language::Russian ? c.ru : c.en);
            windows.reset();
            QDir::setCurrent(dir.path());
        }
}

// The unsupported mixer's explanation in the sound-source box.
TEST_F(Languages, SourceBoxExplainsItselfInTheLanguage) {
    fake.devices[0].destinations[0].controls.clear();
    const struct {
        Language language;
        QString start;
    } cases[] = {{Language::Russian, QStringLiteral("Нестандартная конфигурация микшера.")},
                 {Language::English, QStringLiteral("Non-standard mixer configuration.")}};
    for (const auto& c : cases) {
        LanguageScope scope(c.language);
        ControlPanel& panel = Open();
        EXPECT_TRUE(panel.sourceMessage->text().startsWith(c.start))
            << panel.sourceMessage->text().toStdString();
        windows.reset();
    }
}

// The actions of the context menu that w opens for a right click, as the user sees them (without
// the marks of their access keys).
QStringList ContextMenu(QWidget* w) {
    QStringList texts;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
        menu->close();
        poll.stop();
    });
    poll.start();
    const QPoint at(w->width() / 2, w->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &event);
    PumpUntil([&] { return !poll.isActive(); }, 5000);
    return texts;
}

TEST_F(Languages, QtsOwnMenusOfThePanelSpeakTheLanguage) {
    const struct {
        Language language;
        QString stepUp, scrollHere, selectAll;
    } cases[] = {
        {Language::Russian, QStringLiteral("Шаг вверх"), QStringLiteral("Прокрутить сюда"),
         QStringLiteral("Выделить всё")},
        {Language::English, QStringLiteral("Step up"), QStringLiteral("Scroll here"),
         QStringLiteral("Select All")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(LanguageCode(c.language).toStdString());
        LanguageScope scope(c.language);
        ASSERT_TRUE(scope.Loaded());
        ControlPanel& panel = Open();
        const QStringList spin = ContextMenu(panel.trailSpin);
        EXPECT_TRUE(spin.contains(c.stepUp)) << spin.join('|').toStdString();
        EXPECT_TRUE(spin.contains(c.selectAll)) << spin.join('|').toStdString();
        const QStringList bar = ContextMenu(panel.overlapBar);
        EXPECT_TRUE(bar.contains(c.scrollHere)) << bar.join('|').toStdString();
        windows->nameDialog().show();
        const QStringList edit = ContextMenu(windows->nameDialog().nameEdit);
        EXPECT_TRUE(edit.contains(c.selectAll)) << edit.join('|').toStdString();
        for (const QString& text : spin + bar + edit)
            EXPECT_EQ(HasCyrillic(text), c.language == Language::Russian) << text.toStdString();
        windows->nameDialog().hide();
        windows.reset();
    }
}

} // namespace
