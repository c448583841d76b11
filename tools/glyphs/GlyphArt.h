// The glyph art of the panel's buttons: shaded round (elliptic) buttons in an up and a down
// state, drawn into 8-bit palette channels, plain or with a dark pictogram painted on the face
// (the figure kinds, the configuration list's minus, plus and drop-down arrow). A pictogram only
// darkens the face: every pixel keeps the plain ball's coverage, so the button's shape is the
// ball's. The generator tool writes them as "Data" streams under resources/glyphs/; the test
// suite draws them again and compares, so the committed files always match this code. Only
// IEEE-exact arithmetic (+, −, ×, ÷, sqrt) is used, so every build produces the same bytes. Plain
// functions with no shared state: any thread may call them.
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

// One glyph as a palette channel of the given size. The down glyph shows the pictogram one pixel
// lower right, as a pressed button's caption moves.
std::unique_ptr<TChannel> MakeGlyph(int width, int height, bool down,
                                    Picture picture = Picture::None);

} // namespace glyphart
