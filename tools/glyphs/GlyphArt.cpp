#include "tools/glyphs/GlyphArt.h"

#include <algorithm>
#include <array>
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

// The pictograms' lightness: a near-black blue that stands out on the lit and the pressed face.
constexpr double kInk = 0.02;

struct Pt {
    double x, y;
};

double SegmentDistance2(Pt p, Pt a, Pt b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    const double t =
        len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

// True where p lies within `half` of the polyline; the union of the segments' round ends makes
// the joins round.
template <size_t N>
bool NearPolyline(Pt p, const std::array<Pt, N>& pts, bool closed, double half) {
    const double h2 = half * half;
    for (size_t i = 0; i + 1 < N; ++i)
        if (SegmentDistance2(p, pts[i], pts[i + 1]) <= h2) return true;
    return closed && SegmentDistance2(p, pts[N - 1], pts[0]) <= h2;
}

bool InBox(Pt p, double hw, double hh) {
    return std::abs(p.x) <= hw && std::abs(p.y) <= hh;
}

// Signed area test: p is inside the triangle a, b, c whichever way round it is given.
bool InTriangle(Pt p, Pt a, Pt b, Pt c) {
    auto side = [](Pt p0, Pt p1, Pt q) {
        return (p1.x - p0.x) * (q.y - p0.y) - (p1.y - p0.y) * (q.x - p0.x);
    };
    const double s1 = side(a, b, p), s2 = side(b, c, p), s3 = side(c, a, p);
    return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

// A pictogram placed on one glyph: whether a point of the glyph is ink. Coordinates inside are
// design pixels from the face's centre (x right, y down), for a 41 × 41 ball (figure kinds) or
// an 18 × 18 one (signs); half-integer edges on the 41 grid and integer ones on the 18 grid
// fall on pixel borders, so the straight edges stay crisp.
class Pictogram {
public:
    Pictogram(Picture picture, int width, int height, bool down) : FPicture(picture) {
        const bool small =
            picture == Picture::Minus || picture == Picture::Plus || picture == Picture::DropDown;
        FScale = std::min(width, height) / (small ? 18.0 : 41.0);
        FCx = width / 2.0 + (down ? 1 : 0);
        FCy = height / 2.0 + (down ? 1 : 0);
        if (picture == Picture::Curves) {
            // An S lying on its side: up from the lower left, over, down, and up to the right.
            const Pt p0{-10, 5}, p1{-3, -17}, p2{3, 17}, p3{10, -5};
            for (size_t i = 0; i < FCurve.size(); ++i) {
                const double t = double(i) / (FCurve.size() - 1), r = 1 - t;
                const double a = r * r * r, b = 3 * r * r * t, c = 3 * r * t * t, d = t * t * t;
                FCurve[i] = {a * p0.x + b * p1.x + c * p2.x + d * p3.x,
                             a * p0.y + b * p1.y + c * p2.y + d * p3.y};
            }
        }
    }

    bool Ink(double x, double y) const {
        const Pt p{(x - FCx) / FScale, (y - FCy) / FScale};
        constexpr double half = 1.1; // half the stroke of the figure kinds
        switch (FPicture) {
        case Picture::None:
            return false;
        case Picture::Lines: {
            // Three sticks crossing at three separate points, so they do not read as a star.
            static constexpr std::array<Pt, 2> a{{{-10, -7}, {10, 1}}}, b{{{-10, 6}, {10, -2}}},
                c{{{-5, -10}, {-1, 10}}};
            return NearPolyline(p, a, false, half) || NearPolyline(p, b, false, half) ||
                   NearPolyline(p, c, false, half);
        }
        case Picture::BrokenLines: {
            static constexpr std::array<Pt, 5> z{{{-10, 5}, {-5, -6}, {0, 5}, {5, -6}, {10, 5}}};
            return NearPolyline(p, z, false, half);
        }
        case Picture::Curves:
            return NearPolyline(p, FCurve, false, half);
        case Picture::Triangles: {
            static constexpr std::array<Pt, 3> t{{{0, -10}, {10, 7}, {-10, 7}}};
            return NearPolyline(p, t, true, half);
        }
        case Picture::Rectangles:
            return InBox(p, 9.5, 6.5) && !InBox(p, 7.5, 4.5);
        case Picture::Ellipses: {
            // Distance to the ellipse by its implicit function over its gradient.
            constexpr double a = 10, b = 6.5;
            const double f = p.x * p.x / (a * a) + p.y * p.y / (b * b) - 1;
            const double gx = 2 * p.x / (a * a), gy = 2 * p.y / (b * b);
            const double g2 = gx * gx + gy * gy;
            return g2 > 0 && f * f <= half * half * g2;
        }
        case Picture::Minus:
            return InBox(p, 4, 1);
        case Picture::Plus:
            return InBox(p, 4, 1) || InBox(p, 1, 4);
        case Picture::DropDown:
            return InTriangle(p, {-4, -2}, {4, -2}, {0, 3});
        }
        return false;
    }

private:
    Picture FPicture;
    double FScale = 1, FCx = 0, FCy = 0;
    std::array<Pt, 33> FCurve{};
};

} // namespace

std::vector<GlyphEntry> Glyphs() {
    std::vector<GlyphEntry> list;
    const struct {
        const char* stem;
        int w, h;
        Picture picture;
    } glyphs[] = {{"round41", 41, 41, Picture::None},
                  {"round18", 18, 18, Picture::None},
                  {"oval77x25", 77, 25, Picture::None},
                  {"oval110x41", 110, 41, Picture::None},
                  {"round41_lines", 41, 41, Picture::Lines},
                  {"round41_broken", 41, 41, Picture::BrokenLines},
                  {"round41_curves", 41, 41, Picture::Curves},
                  {"round41_triangles", 41, 41, Picture::Triangles},
                  {"round41_rectangles", 41, 41, Picture::Rectangles},
                  {"round41_ellipses", 41, 41, Picture::Ellipses},
                  {"round18_minus", 18, 18, Picture::Minus},
                  {"round18_plus", 18, 18, Picture::Plus},
                  {"round18_list", 18, 18, Picture::DropDown}};
    for (const auto& g : glyphs)
        for (bool down : {false, true})
            list.push_back(
                {std::string(g.stem) + (down ? "_dn.dat" : "_up.dat"), g.w, g.h, down, g.picture});
    return list;
}

std::string ScaledName(const std::string& name, int scale, bool mask) {
    const size_t dot = name.rfind('.');
    const std::string stem = name.substr(0, dot),
                      ext = dot == std::string::npos ? "" : name.substr(dot);
    return stem + (mask ? "_mask" : "") + "@" + std::to_string(scale) + "x" + ext;
}

namespace {

// 4 × 4 samples a device pixel: how many lie inside the ball, and their mean lightness (the
// ink where the pictogram covers them). Sample points are in design pixels.
struct Coverage {
    int inside = 0;
    double light = 0;
};
constexpr int kSub = 4;

Coverage Sample(int x, int y, int width, int height, bool down, int scale,
                const Pictogram& pictogram) {
    Coverage c;
    double sum = 0;
    for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
            const double px = (x + (sx + 0.5) / kSub) / scale, py = (y + (sy + 0.5) / kSub) / scale;
            const double l = Shade(px, py, width, height, down);
            if (l < 0) continue;
            ++c.inside;
            sum += pictogram.Ink(px, py) ? kInk : l;
        }
    if (c.inside > 0) c.light = sum / c.inside;
    return c;
}

} // namespace

std::unique_ptr<TChannel> MakeGlyph(int width, int height, bool down, Picture picture, int scale) {
    const Pictogram pictogram(picture, width, height, down);
    auto c = std::make_unique<TChannel>(false);
    c->SetSize(width * scale, height * scale);
    c->SetAllocated(true);
    uint8_t* pal = c->Palette();
    for (int a = 0; a < kCover; ++a)
        for (int l = 0; l < kLevels; ++l) {
            // At 1 × the rim is mixed with the panel grey; scaled art leaves that to its mask.
            const double cover = scale > 1 ? 1.0 : double(a) / (kCover - 1);
            const Rgb col = Mix(kOutside, BodyAt(double(l) / (kLevels - 1)), cover);
            uint8_t* e = pal + (a * kLevels + l) * 4;
            e[0] = Byte(col.b);
            e[1] = Byte(col.g);
            e[2] = Byte(col.r);
            e[3] = 0;
        }
    for (int y = 0; y < height * scale; ++y)
        for (int x = 0; x < width * scale; ++x) {
            const Coverage s = Sample(x, y, width, height, down, scale, pictogram);
            int index = 0;
            if (s.inside > 0) {
                const int a = (s.inside * (kCover - 1) + kSub * kSub / 2) / (kSub * kSub);
                const int l = int(s.light * (kLevels - 1) + 0.5);
                index = a * kLevels + std::clamp(l, 0, kLevels - 1);
            }
            *c->PixelAddress(x, y + 1) = uint8_t(index);
        }
    return c;
}

std::unique_ptr<TChannel> MakeMask(int width, int height, int scale) {
    const Pictogram none(Picture::None, width, height, false);
    auto c = std::make_unique<TChannel>(true);
    c->SetSize(width * scale, height * scale);
    c->SetAllocated(true);
    for (int y = 0; y < height * scale; ++y)
        for (int x = 0; x < width * scale; ++x) {
            const Coverage s = Sample(x, y, width, height, false, scale, none);
            *c->PixelAddress(x, y + 1) =
                uint8_t((s.inside * 255 + kSub * kSub / 2) / (kSub * kSub));
        }
    return c;
}

} // namespace glyphart
