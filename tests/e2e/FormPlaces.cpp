/*
 * Reads one widget's rectangle out of a Qt Designer form by streaming through its XML. Each public
 * function reopens and rescans the file through Find, so no state is kept between calls. Parent
 * offsets are summed on a stack as widgets open and close; a missing file or control comes back as
 * empty values.
 */
#include "tests/e2e/FormPlaces.h"

#include <QDir>
#include <QFile>
#include <QStack>
#include <QXmlStreamReader>

namespace e2e {

namespace {

// A check box's indicator lies this far into it from its left edge.
constexpr int kIndicatorX = 8;

struct Found {
    QRect rect;
    QString className;
    QRect form; // the form's own geometry
};

// An empty objectName asks for the form's own size; otherwise the first widget of that name that
// has a geometry is returned.
Found Find(const QString& form, const QString& objectName) {
    QFile file(form);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QXmlStreamReader xml(&file);
    // The offset of each open widget (the form's own counts as none), and whether the geometry
    // being read belongs to the widget just opened.
    QStack<QPoint> origins;
    // Pushed and popped together with origins, so the three tops describe the same widget.
    QStack<QString> classes, names;
    bool inGeometry = false;
    QString field;
    QRect geometry;
    // Malformed XML also ends the loop, since atEnd() turns true on an error.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto tag = xml.name();
            if (tag == QLatin1String("widget")) {
                // Starting from the parent's offset lets a widget without a geometry pass that
                // offset on to its children.
                origins.push(origins.isEmpty() ? QPoint() : origins.top());
                classes.push(xml.attributes().value(QLatin1String("class")).toString());
                names.push(xml.attributes().value(QLatin1String("name")).toString());
            } else if (tag == QLatin1String("property") &&
                       xml.attributes().value(QLatin1String("name")) == QLatin1String("geometry")) {
                inGeometry = true;
                geometry = QRect();
            } else if (inGeometry) {
                field = tag.toString();
            }
        } else if (xml.isCharacters() && inGeometry && !field.isEmpty()) {
            const int v = xml.text().toInt();
            // moveLeft and moveTop keep the size, where setLeft and setTop would change it, so the
            // four fields may come in any order.
            if (field == QLatin1String("x")) geometry.moveLeft(v);
            if (field == QLatin1String("y")) geometry.moveTop(v);
            if (field == QLatin1String("width")) geometry.setWidth(v);
            if (field == QLatin1String("height")) geometry.setHeight(v);
        } else if (xml.isEndElement()) {
            const auto tag = xml.name();
            if (tag == QLatin1String("property") && inGeometry) {
                inGeometry = false;
                // The form's own geometry is the window's size, not an offset.
                if (origins.size() == 1 && objectName.isEmpty()) return {{}, {}, geometry};
                if (origins.size() > 1) {
                    const QPoint parent =
                        origins.size() > 1 ? origins[origins.size() - 2] : QPoint();
                    const QRect placed = geometry.translated(parent);
                    // Children opened later start from this sum: a parent at 10, 20 and a child at
                    // 5, 6 give 15, 26.
                    origins.top() = placed.topLeft();
                    if (names.top() == objectName) return {placed, classes.top(), {}};
                }
            } else if (tag == QLatin1String("widget")) {
                origins.pop();
                classes.pop();
                names.pop();
            }
            // Without this the whitespace after a closing tag would be read as 0 into the field
            // just filled.
            field.clear();
        }
    }
    return {};
}

} // namespace

QString FormFile(const QString& name) {
    return QDir(QStringLiteral(LUMITONE_SOURCE_DIR "/resources")).filePath(name);
}

QSize FormSize(const QString& form) {
    return Find(form, QString()).form.size();
}

QRect ControlRect(const QString& form, const QString& objectName) {
    return Find(form, objectName).rect;
}

// A missing control gives 0, 0, the centre of a null rect, not an error. A check box at 148, 112
// and 17 high gives 156, 120.
QPoint ClickPlace(const QString& form, const QString& objectName) {
    const Found f = Find(form, objectName);
    if (f.className == QLatin1String("QCheckBox"))
        return {f.rect.left() + kIndicatorX, f.rect.top() + f.rect.height() / 2};
    return f.rect.center();
}

} // namespace e2e
