// lumitone-glyphs: writes the panel's button glyphs as channel "Data" streams.
// Usage: lumitone-glyphs [output folder]   (default: resources/glyphs)
#include "tools/glyphs/GlyphArt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString dir =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources/glyphs");
    // An existing folder counts as success for mkpath, so the tool can be run again over its own
    // output.
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
        return 1;
    }
    // Gives false after naming the file and the system's reason on standard error; files written
    // before the failure stay where they are.
    auto write = [&](const std::string& name, const TChannel& channel) {
        const QString path = dir + '/' + QString::fromStdString(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path),
                         qPrintable(file.errorString()));
            return false;
        }
        channel.WriteData(file);
        std::printf("%s %d x %d\n", qPrintable(path), channel.Width(), channel.Height());
        return true;
    };
    for (const glyphart::GlyphEntry& g : glyphart::Glyphs()) {
        constexpr int kScale = 2;
        // The || chain stops at the first file that fails. Each entry makes three files: a 41 × 41
        // button gives one 41 × 41 glyph, then an 82 × 82 glyph and its 82 × 82 mask. The first
        // has no mask, as its palette already holds the rim mixed with the panel grey.
        if (!write(g.name, *glyphart::MakeGlyph(g.width, g.height, g.down, g.picture)) ||
            !write(glyphart::ScaledName(g.name, kScale, false),
                   *glyphart::MakeGlyph(g.width, g.height, g.down, g.picture, kScale)) ||
            !write(glyphart::ScaledName(g.name, kScale, true),
                   *glyphart::MakeMask(g.width, g.height, kScale)))
            return 1;
    }
    return 0;
}
