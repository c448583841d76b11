#include "app/HelpWindow.h"

#include <QPointer>
#include <QTextBrowser>

void ShowHelpContents(QWidget* owner) {
    static QPointer<QTextBrowser> window;
    if (!window) {
        window = new QTextBrowser(owner);
        window->setWindowFlag(Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QStringLiteral("Lumitone"));
        window->setHtml(QStringLiteral("<h1>Lumitone</h1>"));
        window->resize(480, 360);
    }
    window->show();
    window->raise();
}
