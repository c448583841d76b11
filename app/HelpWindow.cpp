#include "app/HelpWindow.h"

#include "app/ProgramIcon.h"
#include "platform/Language.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QPointer<THelpWindow>& Instance() {
    static QPointer<THelpWindow> window;
    return window;
}
} // namespace

QString THelpWindow::PagesFolder() {
    return QStringLiteral(":/help/") + LanguageCode(CurrentLanguage());
}

QUrl THelpWindow::ContentsUrl() {
    return QUrl(QStringLiteral("qrc") + PagesFolder() + QStringLiteral("/lumitone.html"));
}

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
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

void ShowHelpContents(QWidget* owner) {
    if (!Instance()) Instance() = new THelpWindow(owner);
    Instance()->ShowContents();
}

THelpWindow* HelpWindow() {
    return Instance();
}
