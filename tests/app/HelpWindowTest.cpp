// The help window: it opens at the contents page, comes back there (the same window, raised)
// when help is asked for again, every link of every bundled page leads to a page and an anchor
// that exist, and the pages cover the panel and the behaviours users ask about.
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

QString Page(const QString& file) {
    QFile f(QStringLiteral(":/help/") + file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList Pages() {
    QStringList out;
    QDirIterator it(QStringLiteral(":/help"), {QStringLiteral("*.html")});
    while (it.hasNext()) out << it.next().section('/', -1);
    out.sort();
    return out;
}

QString Title(const QString& html) {
    static const QRegularExpression re(QStringLiteral("<title>([^<]*)</title>"));
    return re.match(html).captured(1);
}

TEST(HelpWindow, OpensAtTheContentsAndComesBackThere) {
    QWidget owner;
    ShowHelpContents(&owner);
    THelpWindow* w = HelpWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->Browser->source(), THelpWindow::ContentsUrl());
    EXPECT_EQ(w->Browser->documentTitle(), QStringLiteral("Lumitone — справка"));
    EXPECT_TRUE(w->Browser->toPlainText().contains(QStringLiteral("Содержание")));
    EXPECT_FALSE(w->BackButton->isEnabled());

    // The user follows a link and hides the window; help again: the same window, at the
    // contents page, with the way back kept.
    w->Browser->setSource(QUrl(QStringLiteral("keys.html")));
    EXPECT_EQ(w->Browser->documentTitle(), QStringLiteral("Клавиши во время сеанса"));
    EXPECT_TRUE(w->BackButton->isEnabled());
    w->hide();
    ShowHelpContents(&owner);
    EXPECT_EQ(HelpWindow(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Browser->source(), THelpWindow::ContentsUrl());
    w->BackButton->click();
    EXPECT_EQ(w->Browser->documentTitle(), QStringLiteral("Клавиши во время сеанса"));
    w->ContentsButton->click();
    EXPECT_EQ(w->Browser->source(), THelpWindow::ContentsUrl());
}

TEST(HelpWindow, EveryLinkLeadsToAPageAndAnchorThatExist) {
    const QStringList pages = Pages();
    ASSERT_TRUE(pages.contains(QStringLiteral("lumitone.html")));
    QWidget owner;
    ShowHelpContents(&owner);
    QTextBrowser* b = HelpWindow()->Browser;
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    static const QRegularExpression ids(QStringLiteral("id=\"([^\"]*)\""));
    std::set<QString> linkedTo = {QStringLiteral("lumitone.html")};
    int links = 0;
    for (const QString& page : pages) {
        const QString html = Page(page);
        EXPECT_FALSE(Title(html).isEmpty()) << page.toStdString();
        for (auto m = href.globalMatch(html); m.hasNext();) {
            const QString link = m.next().captured(1);
            ++links;
            const QString where = page + " -> " + link;
            EXPECT_FALSE(link.contains(':')) << where.toStdString() << ": leaves the help";
            QString file = link.section('#', 0, 0);
            const QString anchor = link.section('#', 1);
            if (file.isEmpty()) file = page;
            const QString target = Page(file);
            ASSERT_FALSE(target.isEmpty()) << where.toStdString() << ": no such page";
            linkedTo.insert(file);
            if (!anchor.isEmpty()) {
                bool found = false;
                for (auto i = ids.globalMatch(target); i.hasNext();)
                    if (i.next().captured(1) == anchor) found = true;
                EXPECT_TRUE(found) << where.toStdString() << ": no such anchor";
            }
            // The browser itself finds it, starting from the linking page.
            b->setSource(QUrl(QStringLiteral("qrc:/help/") + page));
            const QUrl url = b->source().resolved(QUrl(link));
            b->setSource(url);
            EXPECT_EQ(b->documentTitle(), Title(target)) << where.toStdString();
        }
    }
    EXPECT_GT(links, 20);
    for (const QString& page : pages)
        EXPECT_TRUE(linkedTo.count(page)) << page.toStdString() << " is reached by no link";
}

TEST(HelpWindow, PagesCoverThePanelAndTheBehavioursAskedAbout) {
    QString all;
    for (const QString& page : Pages()) {
        QTextDocument doc;
        doc.setHtml(Page(page));
        all += doc.toPlainText() + '\n';
    }
    all.replace('\n', ' ');
    all.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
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
        "Monitor of", "«LMT.cng»", "«LMT.cng.damaged»",
        "Источник звука не доступен, так как отсутствует звуковая карта или не установлены "
        "необходимые драйверы.",
        "Нестандартная конфигурация микшера. Для выбора источника звука и регулировки динамичности "
        "используйте системный микшер",
        "в пределах 1–16", "никогда не заглушает микрофон", "GPL-3.0-or-later",
        // the source and level that are Lumitone's own, and a server that comes and goes
        "Источник записи по умолчанию в системе при этом не меняется",
        "Громкость самого источника и его выключение Lumitone не меняет никогда", "sound.conf",
        "перезапускать Lumitone не нужно",
        "Источник звука недоступен: нет связи со звуковым сервером.",
        "«Не удалось открыть источник звука: …»", "«Запись звука прервана: …»"};
    for (const char* text : needed) EXPECT_TRUE(all.contains(QString::fromUtf8(text))) << text;
}

} // namespace
