// bare-window: the yardstick of the panel's start-up time. A plain Qt window of the panel's size
// and title that paints the panel's background colour and, where the panel's Start button is,
// a darker box: what any Qt program of that size needs from process start to its first paint
// (bench/panel-bench.sh measures it beside the panel, in the same run).
#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

class BareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(192, 192, 192));
        painter.fillRect(QRect(496, 12, 77, 25), QColor(0, 0, 128));
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    BareWindow window;
    window.setWindowTitle(QStringLiteral("Lumitone"));
    window.setFixedSize(604, 441);
    window.show();
    return QApplication::exec();
}
