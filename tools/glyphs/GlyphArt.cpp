#include "tools/glyphs/GlyphArt.h"

#include <algorithm>
#include <cmath>

namespace glyphart {

namespace {

// The palette: 8 coverage steps × 32 lightness steps. Entry a × 32 + l is the body colour at
// lightness l, laid over the panel grey with coverage a / 7, so the antialiased rim blends into
// the panel.
constexpr int kLevels = 32;
constexpr int kCover = 8;

struct Rgb {
    double r, g, b;
};

constexpr Rgb kOutside{200, 200, 200}; // about the panel's grey
constexpr Rgb kBody{78, 112, 158};     // a calm steel blue

Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Lightness 0 is black, 0.5 the body colour, 1 white.
Rgb BodyAt(double l) {
    if (l < 0.5) return Mix(Rgb{0, 0, 0}, kBody, l * 2);
    return Mix(kBody, Rgb{255, 255, 255}, (l - 0.5) * 2);
}

uint8_t Byte(double v) {
    const double c = std::clamp(v, 0.0, 255.0);
    return uint8_t(c + 0.5);
}

double Pow(double x, int n) {
    double r = 1;
    for (int i = 0; i < n; ++i) r *= x;
    return r;
}

// Lightness of a dome at normalised point (u, v), u² + v² < 1, lit from the upper left. A
// concave dome (pressed) is the convex one lit from the lower right, a little darker.
double Dome(double u, double v, bool concave) {
    const double z = std::sqrt(std::max(0.0, 1 - u * u - v * v));
    const double lx = -0.45, ly = -0.55, lz = 0.70; // roughly unit length
    double nx = u, ny = v;
    if (concave) {
        nx = -nx;
        ny = -ny;
    }
    const double d = std::max(0.0, nx * lx + ny * ly + z * lz);
    // Highlight: the reflection of the light toward the viewer.
    const double rz = 2 * d * z - lz;
    const double shine = Pow(std::max(0.0, rz), 12);
    double l = 0.22 + 0.42 * d + (concave ? 0.18 : 0.36) * shine;
    if (concave) l -= 0.05;
    return std::clamp(l, 0.0, 1.0);
}

// Lightness of a pixel of the button, or a negative value outside its shape. The button is an
// ellipse with a convex bezel of about two pixels around its face.
double Shade(double x, double y, double w, double h, bool down) {
    const double rx = w / 2, ry = h / 2;
    const double u = (x - rx) / rx, v = (y - ry) / ry;
    const double r2 = u * u + v * v;
    if (r2 >= 1) return -1;
    const double bezel = std::min(2.2, std::min(rx, ry) * 0.22);
    const double fx = (rx - bezel) / rx, fy = (ry - bezel) / ry;
    const double fu = u / fx, fv = v / fy;
    const double f2 = fu * fu + fv * fv;
    if (f2 >= 1) {
        // The bezel: lit along the top left edge, shadowed along the bottom right.
        const double len = std::sqrt(r2);
        const double t = (-u * 0.6 - v * 0.8) / (len > 0 ? len : 1);
        return std::clamp(0.42 + 0.30 * t, 0.0, 1.0);
    }
    // The face: a flattened dome, so that the middle stays even for the caption.
    return Dome(fu * 0.85, fv * 0.85, down);
}

} // namespace

std::vector<GlyphEntry> Glyphs() {
    std::vector<GlyphEntry> list;
    const struct {
        const char* stem;
        int w, h;
    } sizes[] = {
        {"round41", 41, 41}, {"round18", 18, 18}, {"oval77x25", 77, 25}, {"oval110x41", 110, 41}};
    for (const auto& s : sizes)
        for (bool down : {false, true})
            list.push_back({std::string(s.stem) + (down ? "_dn.dat" : "_up.dat"), s.w, s.h, down});
    return list;
}

std::unique_ptr<TChannel> MakeGlyph(int width, int height, bool down) {
    auto c = std::make_unique<TChannel>(false);
    c->SetSize(width, height);
    c->SetAllocated(true);
    uint8_t* pal = c->Palette();
    for (int a = 0; a < kCover; ++a)
        for (int l = 0; l < kLevels; ++l) {
            const Rgb col =
                Mix(kOutside, BodyAt(double(l) / (kLevels - 1)), double(a) / (kCover - 1));
            uint8_t* e = pal + (a * kLevels + l) * 4;
            e[0] = Byte(col.b);
            e[1] = Byte(col.g);
            e[2] = Byte(col.r);
            e[3] = 0;
        }
    // 4 × 4 samples a pixel: coverage is the share inside the shape, lightness their mean.
    constexpr int kSub = 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int inside = 0;
            double sum = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    const double px = x + (sx + 0.5) / kSub, py = y + (sy + 0.5) / kSub;
                    const double l = Shade(px, py, width, height, down);
                    if (l < 0) continue;
                    ++inside;
                    sum += l;
                }
            int index = 0;
            if (inside > 0) {
                const int a = (inside * (kCover - 1) + kSub * kSub / 2) / (kSub * kSub);
                const int l = int(sum / inside * (kLevels - 1) + 0.5);
                index = a * kLevels + std::clamp(l, 0, kLevels - 1);
            }
            *c->PixelAddress(x, y + 1) = uint8_t(index);
        }
    return c;
}

} // namespace glyphart
