// The program's language: which one the user's list chooses, what installing it changes (our
// texts, Qt's own texts of the standard controls), and the start-up's reading of the
// environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) in a process of its own.
#include "platform/Language.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::LanguageScope;

// The first Russian or English entry decides, whatever its script or territory. In {"de", "en-GB",
// "ru"} German is passed over and en-GB ends the search, so the later "ru" no longer counts; the
// Ukrainian list gives Russian only because it names "ru" itself. A list with neither, "C" or an
// empty list falls back to English.
TEST(ChooseLanguage, FirstOfTheUsersListThatWeHaveElseEnglish) {
    struct Case {
        QStringList list;
        Language expected;
    };
    const Case cases[] = {
        {{"ru-RU", "ru-Cyrl-RU", "ru"}, Language::Russian},
        {{"en-US", "en-Latn-US", "en"}, Language::English},
        {{"uk", "uk-Cyrl-UA", "uk-UA", "ru", "ru-Cyrl-RU", "ru-RU"}, Language::Russian},
        {{"de", "en-GB", "ru"}, Language::English},
        {{"fr", "de-DE"}, Language::English},
        {{"C"}, Language::English},
        {{}, Language::English},
        {{"ru-UA"}, Language::Russian},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseLanguage(c.list), c.expected) << c.list.join(',').toStdString();
}

// Our texts are written in Russian in the source and Qt's in English, and translate returns the
// source text when no catalogue has it. So under each language one of the two groups must come out
// changed and the other as written.
TEST(InstallLanguage, EnglishTranslatesOurTextsRussianTranslatesQts) {
    const char* ours = "Устройство записи не открыто.";
    {
        // The block ends this scope's lifetime before the Russian one begins, so the two never
        // overlap.
        LanguageScope english(Language::English);
        ASSERT_TRUE(english.Loaded());
        EXPECT_EQ(CurrentLanguage(), Language::English);
        EXPECT_EQ(QCoreApplication::translate("WaveIn", ours),
                  QStringLiteral("The recording device is not open."));
        EXPECT_EQ(QCoreApplication::translate("QAbstractSpinBox", "&Step up"),
                  QStringLiteral("&Step up"));
    }
    LanguageScope russian(Language::Russian);
    ASSERT_TRUE(russian.Loaded()) << "Qt's Russian catalogue (qt6-translations-l10n) is missing";
    EXPECT_EQ(QCoreApplication::translate("WaveIn", ours), QString::fromUtf8(ours));
    // Texts of four different Qt contexts, compared only for having changed, so that new wording
    // in Qt's own catalogue does not break the test.
    const struct {
        const char* context;
        const char* text;
    } qts[] = {{"QAbstractSpinBox", "&Step up"},
               {"QAbstractSpinBox", "Step &down"},
               {"QScrollBar", "Scroll here"},
               {"QWidgetTextControl", "Select All"}};
    for (const auto& t : qts)
        EXPECT_NE(QCoreApplication::translate(t.context, t.text), QString::fromUtf8(t.text))
            << t.context << " " << t.text;
}

// The edit's own context menu and the message box's buttons, as a user sees them.
TEST(InstallLanguage, QtsOwnMenusAndButtonsFollow) {
    struct Case {
        Language language;
        QString undo, selectAll, cancel;
    };
    const Case cases[] = {
        {Language::Russian, QStringLiteral("&Отменить действие"), QStringLiteral("Выделить всё"),
         QStringLiteral("Отмена")},
        {Language::English, QStringLiteral("&Undo"), QStringLiteral("Select All"),
         QStringLiteral("Cancel")},
    };
    for (const Case& c : cases) {
        LanguageScope scope(c.language);
        ASSERT_TRUE(scope.Loaded());
        QLineEdit edit;
        // The caller owns the menu. It is declared after the edit and so is deleted before it.
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        // Qt appends the shortcut to an action's text after a tab; only the part before it is
        // compared, so the "&Undo" entry matches whatever its key is.
        for (QAction* a : menu->actions()) texts << a->text().section(QLatin1Char('\t'), 0, 0);
        EXPECT_TRUE(texts.contains(c.undo)) << texts.join('|').toStdString();
        EXPECT_TRUE(texts.contains(c.selectAll)) << texts.join('|').toStdString();
        QMessageBox box(QMessageBox::Information, {}, {}, QMessageBox::Cancel);
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), c.cancel);
    }
}

// The probe, run with env set over a clean environment: its three lines.
QStringList Probe(const QStringList& env) {
    QProcess p;
    // Starts out empty, so the LANG or LC_ALL of whoever runs the tests is not passed on; only
    // PATH is copied from them.
    QProcessEnvironment e;
    e.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    // Splits at the first '=' only: "LANG=ru_RU.UTF-8" gives the name LANG, and a value with a
    // further '=' would stay whole.
    for (const QString& kv : env) e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(LUMITONE_LANGUAGE_PROBE), {});
    // A probe that does not start, runs over 30 seconds or returns an error gives an empty list.
    // That equals neither expected list, so the case fails instead of hanging.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    // The output ends in a newline; skipping empty parts drops the piece after it and leaves three
    // entries.
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST(SystemLanguage, StartUpFollowsTheEnvironment) {
    const QStringList russian{QStringLiteral("ru"), QStringLiteral("Устройство записи не открыто."),
                              QStringLiteral("Шаг вв&ерх")};
    const QStringList english{QStringLiteral("en"),
                              QStringLiteral("The recording device is not open."),
                              QStringLiteral("&Step up")};
    // LANGUAGE wins over LANG, and so do LC_ALL and LC_MESSAGES. LANGUAGE may be a list: in
    // "uk:ru" the first is not ours and the second is taken. An empty environment reads as
    // English.
    const struct {
        QStringList env;
        // Refers to one of the two lists above, which must outlive this table.
        const QStringList& expected;
    } cases[] = {
        {{"LANG=ru_RU.UTF-8"}, russian},
        {{"LANG=en_US.UTF-8"}, english},
        {{"LANGUAGE=ru"}, russian},
        {{"LANGUAGE=en", "LANG=ru_RU.UTF-8"}, english},
        {{"LANGUAGE=uk:ru"}, russian},
        {{"LANGUAGE=de"}, english},
        {{"LANG=fr_FR.UTF-8"}, english},
        {{"LC_ALL=ru_RU.UTF-8", "LANG=en_US.UTF-8"}, russian},
        {{"LC_MESSAGES=ru_RU.UTF-8", "LANG=en_US.UTF-8"}, russian},
        {{"LANG=C"}, english},
        {{}, english},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Probe(c.env), c.expected) << c.env.join(' ').toStdString();
}

} // namespace
