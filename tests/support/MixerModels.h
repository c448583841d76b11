// Builders of the mixer models tests describe to the fake mixer: a control or a line from its id
// and type, its names made from the id ("Control 21", "Line 20"), so a test names only what it
// checks. Plain values; any thread.
#pragma once

#include "platform/Mixer.h"

#include <string>
#include <utility>
#include <vector>

namespace mixermodels {

// The short name is shortPrefix and the id ("C21"); the panel shows it beside a source switch.
inline MixerControlModel Control(uint32_t id, uint32_t type, uint32_t items = 0,
                                 int32_t max = 65535, int32_t min = 0,
                                 const std::string& shortPrefix = "C") {
    MixerControlModel c;
    c.id = id;
    c.type = type;
    c.items = items;
    c.shortName = shortPrefix + std::to_string(id);
    c.name = "Control " + std::to_string(id);
    c.minimum = min;
    c.maximum = max;
    return c;
}

// A line with its controls and, for a destination, its source lines.
inline MixerLineModel Line(uint32_t id, uint32_t type, std::vector<MixerControlModel> controls,
                           std::vector<MixerLineModel> sources = {}) {
    MixerLineModel l;
    l.lineId = id;
    l.componentType = type;
    l.shortName = "L" + std::to_string(id);
    l.name = "Line " + std::to_string(id);
    l.controls = std::move(controls);
    l.sources = std::move(sources);
    return l;
}

} // namespace mixermodels
