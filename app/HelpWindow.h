// The program's help: one window of its own showing the bundled help pages (resources/help/ru/
// and resources/help/en/, in the language the program speaks; the pages of each language link
// among themselves) in a text browser with contents, back and forward buttons. The
// window is made on first use and kept; asking for help again brings it back at its contents
// page and raises it. It first opens beside its owner (the panel). Links between the pages stay
// inside the window; the help needs no files on disk. User-interface thread only.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QUrl>
#include <QWidget>

class QTextBrowser;
class QToolButton;

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    // The folder of the pages in the language installed (":/help/en", for example).
    static QString PagesFolder();
    // The contents page in that language.
    static QUrl ContentsUrl();

    explicit THelpWindow(QWidget* owner = nullptr);

    QTextBrowser* Browser;
    QToolButton *ContentsButton, *BackButton, *ForwardButton;

    // Shows the contents page, then shows and raises the window.
    void ShowContents();

    // Where a window of size opens beside owner (frames, in screen coordinates) on screen.
    static QPoint PlaceBeside(const QRect& owner, const QSize& size, const QRect& screen);
};

// Shows the help window at its contents page; the first call makes it (over owner).
void showHelpContents(QWidget* owner);
// The help window once made, else nullptr.
THelpWindow* HelpWindow();
