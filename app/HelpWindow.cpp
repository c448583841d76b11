/*
 * Shows the bundled help pages in a single reusable window. A request creates the window if none
 * exists, places it beside its owner, and then returns it to the contents page and brings it
 * forward. The language picks the page folder, from which both the start address and the search
 * path are built. The browser keeps the page history and switches the back and forward buttons
 * itself.
 */
#include "app/HelpWindow.h"

#include "app/ProgramIcon.h"
#include "platform/Language.h"
#include "platform/WindowSystem.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// A QPointer turns null when the window is destroyed, for instance along with its owner, so the
// next request builds a new one instead of using a dangling pointer.
QPointer<THelpWindow>& Instance() {
    static QPointer<THelpWindow> window;
    return window;
}
} // namespace

QString THelpWindow::PagesFolder() {
    return QStringLiteral(":/help/") + LanguageCode(CurrentLanguage());
}

// The folder already starts with a colon, so prefixing the scheme gives
// "qrc:/help/en/lumitone.html".
QUrl THelpWindow::ContentsUrl() {
    return QUrl(QStringLiteral("qrc") + PagesFolder() + QStringLiteral("/lumitone.html"));
}

// Qt::Window keeps it a separate window although it has a parent; the parent still deletes it.
THelpWindow::THelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
    setWindowTitle(tr("Lumitone — справка"));
    setWindowIcon(ProgramIcon());
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(13);
    setFont(f);
    resize(640, 560);

    auto* bar = new QHBoxLayout;
    auto button = [&](const QString& text) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(b);
        return b;
    };
    ContentsButton = button(tr("Содержание"));
    BackButton = button(tr("Назад"));
    ForwardButton = button(tr("Вперёд"));
    bar->addStretch();

    Browser = new QTextBrowser(this);
    // Only the bundled pages: nothing outside is opened from the help.
    Browser->setOpenExternalLinks(false);
    Browser->setOpenLinks(true);
    Browser->setSearchPaths({PagesFolder()});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    layout->addWidget(Browser);

    BackButton->setEnabled(false);
    ForwardButton->setEnabled(false);
    connect(ContentsButton, &QToolButton::clicked, this, &THelpWindow::ShowContents);
    connect(BackButton, &QToolButton::clicked, Browser, &QTextBrowser::backward);
    connect(ForwardButton, &QToolButton::clicked, Browser, &QTextBrowser::forward);
    connect(Browser, &QTextBrowser::backwardAvailable, BackButton, &QToolButton::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, ForwardButton, &QToolButton::setEnabled);
    Browser->setSource(ContentsUrl());
}

void THelpWindow::ShowContents() {
    if (Browser->source() != ContentsUrl()) Browser->setSource(ContentsUrl());
    Browser->verticalScrollBar()->setValue(0);
    show();
    // show() leaves a minimized window minimized.
    if (isMinimized()) showNormal();
    BringForward(this);
}

QPoint THelpWindow::PlaceBeside(const QRect& owner, const QSize& size, const QRect& screen) {
    constexpr int gap = 8;
    // Right of the owner if it fits on the owner's screen, else left of it, else over its
    // right edge as far as the screen allows.
    QPoint at(owner.right() + 1 + gap, owner.top());
    // QRect::right() is the last column inside, hence each + 1. With an owner at 100..399 and a
    // 640 wide window on a screen of 0..1023, x = 408 would end at 1048; the left side gives -548,
    // so x becomes 1024 - 640 = 384.
    if (at.x() + size.width() > screen.right() + 1) {
        const int left = owner.left() - gap - size.width();
        at.setX(left >= screen.left() ? left : screen.right() + 1 - size.width());
    }
    at.setX(std::max(at.x(), screen.left()));
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires;
    // a window taller than the screen starts at its top.
    at.setY(std::clamp(at.y(), screen.top(),
                       std::max(screen.top(), screen.bottom() + 1 - size.height())));
    return at;
}

void showHelpContents(QWidget* owner) {
    if (!Instance()) {
        Instance() = new THelpWindow(owner);
        // The first time it opens beside the panel; afterwards where the user left it.
        if (owner) {
            const QWidget* panel = owner->window();
            const QScreen* screen = panel->screen();
            const QRect area = screen ? screen->availableGeometry() : panel->frameGeometry();
            Instance()->move(
                THelpWindow::PlaceBeside(panel->frameGeometry(), Instance()->frameSize(), area));
        }
    }
    Instance()->ShowContents();
}

THelpWindow* HelpWindow() {
    return Instance();
}
