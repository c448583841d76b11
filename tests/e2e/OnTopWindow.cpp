// e2e-ontop TITLE X Y WIDTH HEIGHT: a plain window in pure red that asks the window manager to
// keep it above all others, as a user's "always on top" window does. The end-to-end tests check
// that the full-screen pattern covers it. Runs until it is ended.
#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

class OnTop : public QWidget {
public:
    OnTop() : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(255, 0, 0)); }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 6) return 2;
    OnTop window;
    window.setWindowTitle(QString::fromLocal8Bit(argv[1]));
    window.setGeometry(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    window.show();
    return QApplication::exec();
}
