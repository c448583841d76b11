// The help window: it opens at the contents page in the language the program speaks, comes back
// there (the same window, raised) when help is asked for again, every link of every bundled
// page leads to a page and an anchor that exist in the same language, both languages have the
// same pages and anchors, and the pages cover the panel and the behaviours users ask about.
#include "app/HelpWindow.h"
#include "tests/common/TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

namespace {

using testsupport::LanguageScope;

const Language kLanguages[] = {Language::Russian, Language::English};

QString Folder(Language language) {
    return QStringLiteral(":/help/") + LanguageCode(language) + QLatin1Char('/');
}

QString Page(Language language, const QString& file) {
    QFile f(Folder(language) + file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList Pages(Language language) {
    QStringList out;
    QDirIterator it(Folder(language), {QStringLiteral("*.html")});
    while (it.hasNext()) out << it.next().section('/', -1);
    out.sort();
    return out;
}

QStringList Anchors(const QString& html) {
    static const QRegularExpression ids(QStringLiteral("id=\"([^\"]*)\""));
    QStringList out;
    for (auto i = ids.globalMatch(html); i.hasNext();) out << i.next().captured(1);
    return out;
}

// The help window of language: made anew, so that it speaks it.
THelpWindow* FreshHelp(QWidget* owner) {
    delete HelpWindow();
    showHelpContents(owner);
    return HelpWindow();
}

// Every page of language as plain text, runs of white space made one space.
QString AllText(Language language) {
    QString all;
    for (const QString& page : Pages(language)) {
        QTextDocument doc;
        doc.setHtml(Page(language, page));
        all += doc.toPlainText() + '\n';
    }
    all.replace('\n', ' ');
    all.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    return all;
}

QString Title(const QString& html) {
    static const QRegularExpression re(QStringLiteral("<title>([^<]*)</title>"));
    return re.match(html).captured(1);
}

TEST(HelpWindow, OpensAtTheContentsAndComesBackThere) {
    const struct {
        Language language;
        QString title, contents, keysTitle;
        QStringList buttons;
    } cases[] = {
        {Language::Russian,
         QStringLiteral("Lumitone — справка"),
         QStringLiteral("Содержание"),
         QStringLiteral("Клавиши во время сеанса"),
         {QStringLiteral("Содержание"), QStringLiteral("Назад"), QStringLiteral("Вперёд")}},
        {Language::English,
         QStringLiteral("Lumitone — Help"),
         QStringLiteral("Contents"),
         QStringLiteral("Keys during a session"),
         {QStringLiteral("Contents"), QStringLiteral("Back"), QStringLiteral("Forward")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(LanguageCode(c.language).toStdString());
        LanguageScope scope(c.language);
        ASSERT_TRUE(scope.Loaded());
        QWidget owner;
        THelpWindow* w = FreshHelp(&owner);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->isWindow());
        EXPECT_EQ(w->windowTitle(), c.title);
        EXPECT_EQ((QStringList{w->ContentsButton->text(), w->BackButton->text(),
                               w->ForwardButton->text()}),
                  c.buttons);
        EXPECT_EQ(w->Browser->source(), THelpWindow::ContentsUrl());
        EXPECT_EQ(w->Browser->documentTitle(), c.title);
        EXPECT_TRUE(w->Browser->toPlainText().contains(c.contents));
        EXPECT_FALSE(w->BackButton->isEnabled());

        // The user follows a link and hides the window; help again: the same window, at the
        // contents page, with the way back kept.
        w->Browser->setSource(QUrl(QStringLiteral("keys.html")));
        EXPECT_EQ(w->Browser->documentTitle(), c.keysTitle);
        EXPECT_TRUE(w->BackButton->isEnabled());
        w->hide();
        showHelpContents(&owner);
        EXPECT_EQ(HelpWindow(), w);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->Browser->source(), THelpWindow::ContentsUrl());
        w->BackButton->click();
        EXPECT_EQ(w->Browser->documentTitle(), c.keysTitle);
        w->ContentsButton->click();
        EXPECT_EQ(w->Browser->source(), THelpWindow::ContentsUrl());
        delete w;
    }
}

TEST(HelpWindow, EveryLinkLeadsToAPageAndAnchorThatExist) {
    for (Language language : kLanguages) {
        SCOPED_TRACE(LanguageCode(language).toStdString());
        LanguageScope scope(language);
        const QStringList pages = Pages(language);
        ASSERT_TRUE(pages.contains(QStringLiteral("lumitone.html")));
        QWidget owner;
        QTextBrowser* b = FreshHelp(&owner)->Browser;
        static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
        std::set<QString> linkedTo = {QStringLiteral("lumitone.html")};
        int links = 0;
        for (const QString& page : pages) {
            const QString html = Page(language, page);
            EXPECT_FALSE(Title(html).isEmpty()) << page.toStdString();
            for (auto m = href.globalMatch(html); m.hasNext();) {
                const QString link = m.next().captured(1);
                ++links;
                const QString where = page + " -> " + link;
                EXPECT_FALSE(link.contains(':')) << where.toStdString() << ": leaves the help";
                QString file = link.section('#', 0, 0);
                const QString anchor = link.section('#', 1);
                if (file.isEmpty()) file = page;
                const QString target = Page(language, file);
                ASSERT_FALSE(target.isEmpty()) << where.toStdString() << ": no such page";
                linkedTo.insert(file);
                if (!anchor.isEmpty()) {
                    EXPECT_TRUE(Anchors(target).contains(anchor))
                        << where.toStdString() << ": no such anchor";
                }
                // The browser itself finds it, starting from the linking page, in the same
                // language.
                b->setSource(QUrl(QStringLiteral("qrc") + Folder(language) + page));
                const QUrl url = b->source().resolved(QUrl(link));
                EXPECT_TRUE(url.path().startsWith(Folder(language).mid(1))) << where.toStdString();
                b->setSource(url);
                EXPECT_EQ(b->documentTitle(), Title(target)) << where.toStdString();
            }
        }
        EXPECT_GT(links, 20);
        for (const QString& page : pages)
            EXPECT_TRUE(linkedTo.count(page)) << page.toStdString() << " is reached by no link";
        delete HelpWindow();
    }
}

// A page of one language has its match in the other, with the same anchors, and the same
// links: a link that works in one works in the other.
TEST(HelpWindow, BothLanguagesHaveTheSamePagesAnchorsAndLinks) {
    const QStringList pages = Pages(Language::Russian);
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_EQ(Pages(Language::English), pages);
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    for (const QString& page : pages) {
        const QString ru = Page(Language::Russian, page), en = Page(Language::English, page);
        EXPECT_EQ(Anchors(en), Anchors(ru)) << page.toStdString();
        QStringList ruLinks, enLinks;
        for (auto m = href.globalMatch(ru); m.hasNext();) ruLinks << m.next().captured(1);
        for (auto m = href.globalMatch(en); m.hasNext();) enLinks << m.next().captured(1);
        EXPECT_EQ(enLinks, ruLinks) << page.toStdString();
        EXPECT_TRUE(ru.contains(QStringLiteral("<html lang=\"ru\">"))) << page.toStdString();
        EXPECT_TRUE(en.contains(QStringLiteral("<html lang=\"en\">"))) << page.toStdString();
    }
}

TEST(HelpWindow, PagesCoverThePanelAndTheBehavioursAskedAbout) {
    const char* const needed[] = {
        // every control of the panel
        "«Выход»", "«Старт»", "«?»", "«©»", "Конфигурация",
        "Добавить текущую конфигурацию в список", "Удалить данную конфигурацию из списка",
        "Ф О Р М А", "«Линии»", "«Ломаные линии»", "«Кривые»", "«Треугольники»", "«Прямоугольники»",
        "«Эллипсы»", "ПАРАМЕТРЫ ФОРМЫ", "«Замкнутые линии»", "«Заливка фигур»", "«Шлейф»",
        "«Число узлов»", "«Число градаций цветоперехода»", "СИММЕТРИЯ", "«XVIII»",
        "«Толщина линий»", "«Фиксированная толщина линий»", "ЧУВСТВИТЕЛЬНОСТЬ", "ДИНАМИЧНОСТЬ",
        "ИСТОЧНИК ЗВУКА", "«Весь экран»", "«Перекрытие узора»", "«Чередование узоров»",
        "«Время демонстрации одного узора»",
        // the keys of a session
        "Esc", "Пробел", "Вверх", "Вниз", "Вправо", "Влево", "1 … 6", "F1 … F10", "F10 — XVIII",
        // sources, the file, the mixer messages, the two behaviours, the licence
        "Monitor of", "«LMT.cng»", "«LMT.cng.damaged»", "«LMT.cng.damaged.1»",
        // how the file is written, links and files that are not regular ones
        "не их смесь", "занимает на диске место", "может остаться смесью", "символическую ссылку",
        "именованный канал",
        "Источник звука не доступен, так как отсутствует звуковая карта или не установлены "
        "необходимые драйверы.",
        "Нестандартная конфигурация микшера. Для выбора источника звука и регулировки динамичности "
        "используйте системный микшер",
        "в пределах 1–16", "никогда не заглушает микрофон", "GPL-3.0-or-later",
        // why a name takes only some characters, and how to start in the other language
        "Windows-1251", "«é»", "LANGUAGE=en lumitone",
        // the source and level that are Lumitone's own
        "Источник записи по умолчанию в системе при этом не меняется",
        "Громкость самого источника и его выключение Lumitone не меняет никогда", "sound.conf",
        // a server that comes after the program, goes and comes back
        "перезапускать Lumitone не нужно",
        "Источник звука недоступен: нет связи со звуковым сервером.",
        "Сеанс не начат: нет связи со звуковым сервером. Сеанс можно будет начать, когда сервер "
        "снова будет доступен.",
        "Панель, открытая раньше звукового сервера, ждёт его",
        // the mended behaviour of the windows and of two copies in one folder
        "Исправленное поведение", "604 × 441", "«всегда поверх остальных»", "в той же папке",
        // ... and of the configuration file and the renderer
        "даже на системный", "занимала всю память", "место занимается заранее", "«LMT.cng.new-…»",
        "вторая копия заменяла первую", "с любым числом каналов", "стандартного ввода",
        "обрезанный кадр удаляется"};
    const QString all = AllText(Language::Russian);
    for (const char* text : needed) EXPECT_TRUE(all.contains(QString::fromUtf8(text))) << text;
}

TEST(HelpWindow, EnglishPagesCoverThePanelInItsEnglishWords) {
    const char* const needed[] = {
        // every control of the panel, in the words the English panel shows
        "“Exit”", "“Start”", "“?”", "“©”", "“Configuration”",
        "Add the current configuration to the list", "Delete this configuration from the list",
        "S H A P E", "“Lines”", "“Broken lines”", "“Curves”", "“Triangles”", "“Rectangles”",
        "“Ellipses”", "SHAPE OPTIONS", "“Closed lines”", "“Filled shapes”", "“Trail”", "“Nodes”",
        "“Colour gradations”", "SYMMETRY", "“XVIII”", "“Line width”", "“Fixed line width”",
        "SENSITIVITY", "DYNAMICS", "SOUND SOURCE", "“Full screen”", "“Pattern overlap”",
        "“Alternate patterns”", "“Time each pattern is shown”",
        // the keys of a session
        "Esc", "Space", "Up", "Down", "Right", "Left", "1 … 6", "F1 … F10", "F10 — XVIII",
        // sources, the file, the mixer messages, the two behaviours, the licence
        "Monitor of", "“LMT.cng”", "“LMT.cng.damaged”", "“LMT.cng.damaged.1”", "“Main”",
        // how the file is written, links and files that are not regular ones
        "never a mix of the two", "takes the room on the disk", "may the file be left a mix",
        "symbolic link", "named pipe",
        "No sound source is available: there is no sound card, or the drivers it needs are not "
        "installed.",
        "Non-standard mixer configuration. To choose the sound source and set the dynamics, use "
        "the system mixer",
        "within 1 to 16", "never silences the microphone", "GPL-3.0-or-later", "Windows-1251",
        "“é”", "LANGUAGE=ru lumitone",
        // the source and level that are Lumitone's own
        "the system's default source does not change",
        "Lumitone never changes a source's own volume or mute", "sound.conf",
        // a server that comes after the program, goes and comes back
        "there is no need to restart Lumitone",
        "The sound source is unavailable: no connection to the sound server.",
        "The session was not started: no connection to the sound server. A session can be "
        "started when the server is available again.",
        "A panel opened before the sound server waits for it",
        // the mended behaviour of the windows and of two copies in one folder
        "Mended behaviour", "604 × 441", "“always on top”", "in the same folder",
        // ... and of the configuration file and the renderer
        "a system file even", "took all memory", "the room is taken first", "“LMT.cng.new-…”",
        "a second copy replaced the first", "any number of channels", "standard input",
        "the cut frame is removed"};
    const QString all = AllText(Language::English);
    for (const char* text : needed) EXPECT_TRUE(all.contains(QString::fromUtf8(text))) << text;
}

// The help window opens beside the panel: to its right when there is room on the screen, else
// to its left, else as far right as the screen allows; never above or below the screen.
TEST(HelpWindow, OpensBesideThePanel) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize help(640, 560);
    struct Case {
        const char* what;
        QRect panel;
        QPoint at;
    };
    const Case cases[] = {
        {"room on the right", {658, 300, 604, 441}, {658 + 604 + 8, 300}},
        {"no room on the right", {1200, 300, 604, 441}, {1200 - 8 - 640, 300}},
        {"room on neither side", {300, 300, 1400, 441}, {1920 - 640, 300}},
        {"low on the screen", {100, 900, 604, 441}, {100 + 604 + 8, 1080 - 560}},
        {"above the screen", {100, -50, 604, 441}, {100 + 604 + 8, 0}},
        {"on a second screen", {2400, 100, 604, 441}, {3012, 100}},
    };
    for (const Case& c : cases) {
        const QRect area =
            c.panel.x() >= 1920 ? screen.translated(1920, 0) : screen; // the panel's screen
        EXPECT_EQ(THelpWindow::PlaceBeside(c.panel, help, area), c.at) << c.what;
        EXPECT_TRUE(area.contains(QRect(THelpWindow::PlaceBeside(c.panel, help, area), help)))
            << c.what;
    }
}

} // namespace
