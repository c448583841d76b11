// The glyph art of the panel's buttons: shaded round (elliptic) buttons in an up and a down
// state, drawn into 8-bit palette channels, plain or with a dark pictogram painted on the face
// (the figure kinds, the configuration list's minus, plus and drop-down arrow). A pictogram only
// darkens the face: every pixel keeps the plain ball's coverage, so the button's shape is the
// ball's. The generator tool writes them as "Data" streams under resources/glyphs/; the test
// suite draws them again and compares, so the committed files always match this code. Only
// IEEE-exact arithmetic (+, −, ×, ÷, sqrt) is used, so every build produces the same bytes. Plain
// functions with no shared state: any thread may call them.
//
// For screens of two device pixels a point the same art is sampled at twice the resolution:
// a glyph whose palette holds the body colours unmixed and a mask with the coverage, so the rim
// is blended over whatever is beneath the button (the name ends in "@2x", the mask's in
// "_mask@2x").
#pragma once

#include "kit/Channels.h"

#include <memory>
#include <string>
#include <vector>

namespace glyphart {

// What is painted on the face. The figure kinds are drawn for a 41 × 41 ball, the small signs
// for an 18 × 18 one; other sizes scale them.
enum class Picture {
    None,
    Lines,       // three crossing straight lines
    BrokenLines, // a zig-zag
    Curves,      // an S-shaped cubic Bézier
    Triangles,   // a triangle outline
    Rectangles,  // a rectangle outline
    Ellipses,    // an ellipse outline
    Minus,
    Plus,
    DropDown // a small filled triangle pointing down
};

struct GlyphEntry {
    std::string name; // file name under resources/glyphs/, without folder
    int width;
    int height;
    bool down;
    Picture picture = Picture::None;
};

// Every glyph the forms use: the plain 41 × 41, 18 × 18, 77 × 25 and 110 × 41 balls, the six
// figure kinds on 41 × 41 and the three signs on 18 × 18, each up and down.
std::vector<GlyphEntry> Glyphs();

// The name of a glyph's art at `scale` device pixels a point: "round41_up@2x.dat", or its mask
// "round41_up_mask@2x.dat".
std::string ScaledName(const std::string& name, int scale, bool mask);

// One glyph as a palette channel of the given size. The down glyph shows the pictogram one pixel
// lower right, as a pressed button's caption moves.
// At a scale above 1 the channel is scale × width by scale × height device pixels of the same
// design, and its palette is not mixed with the panel grey (MakeMask then holds the coverage).
std::unique_ptr<TChannel> MakeGlyph(int width, int height, bool down,
                                    Picture picture = Picture::None, int scale = 1);

// The coverage of the ball of the given design size at `scale` device pixels a point, as an
// 8-bit mask channel (255 inside, 0 outside).
std::unique_ptr<TChannel> MakeMask(int width, int height, int scale);

} // namespace glyphart
