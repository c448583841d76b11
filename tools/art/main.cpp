// lumitone-art: writes the program's pictures and icons.
// Usage: lumitone-art [resources folder]   (default: resources)
#include "tools/art/ArtWork.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

namespace {

// Creates the missing parent folders first, since QImage::save does not make them, and reports
// success on stdout or failure on stderr.
bool Save(const QImage& img, const QString& path, const char* format) {
    if (!QDir().mkpath(QFileInfo(path).path()) || !img.save(path, format)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s %d x %d\n", qPrintable(path), img.width(), img.height());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Text is drawn with the fonts installed here; no window is shown.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable must be set before this, because the constructor loads the platform
    // plugin; a value already in the environment is kept.
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources");
    // The chain stops at the first failure, and the loop below then neither draws nor writes an
    // icon.
    bool ok = Save(art::AboutPicture(), dir + "/pictures/about.bmp", "BMP") &&
              Save(art::ConfigPicture(), dir + "/pictures/config.bmp", "BMP") &&
              Save(art::OkGlyph(), dir + "/pictures/ok.png", "PNG") &&
              Save(art::CancelGlyph(), dir + "/pictures/cancel.png", "PNG");
    // The one size argument replaces both %2 markers, so 32 goes to
    // icons/hicolor/32x32/apps/lumitone.png.
    for (int size : art::IconSizes())
        ok = ok &&
             Save(art::IconPicture(size),
                  QStringLiteral("%1/icons/hicolor/%2x%2/apps/lumitone.png").arg(dir).arg(size),
                  "PNG");
    const QString svg = dir + "/icons/hicolor/scalable/apps/lumitone.svg";
    QDir().mkpath(QFileInfo(svg).path());
    QFile f(svg);
    // After an earlier failure the file is not opened, so an existing SVG is not truncated and the
    // exit code is 1.
    if (!ok || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(art::IconSvg().toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(svg));
        return 1;
    }
    std::printf("%s\n", qPrintable(svg));
    return 0;
}
