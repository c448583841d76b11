// The glyph art of the panel's buttons: shaded round (elliptic) buttons in an up and a down
// state, drawn into 8-bit palette channels. The generator tool writes them as "Data" streams
// under resources/glyphs/; the test suite draws them again and compares, so the committed files
// always match this code. Only IEEE-exact arithmetic (+, −, ×, ÷, sqrt) is used, so every
// build produces the same bytes. Plain functions with no shared state: any thread may call them.
#pragma once

#include "kit/Channels.h"

#include <memory>
#include <string>
#include <vector>

namespace glyphart {

struct GlyphEntry {
    std::string name; // file name under resources/glyphs/, without folder
    int width;
    int height;
    bool down;
};

// Every glyph the forms use: 41 × 41, 18 × 18, 77 × 25 and 110 × 41, up and down.
std::vector<GlyphEntry> Glyphs();

// One glyph as a palette channel of the given size.
std::unique_ptr<TChannel> MakeGlyph(int width, int height, bool down);

} // namespace glyphart
