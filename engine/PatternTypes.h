// Plain data shared by the engine, the configuration store and the panel: the figure kinds,
// the per-kind preset row and the 160-byte configuration record. The records are laid out
// byte for byte as the configuration file stores them (little-endian), so a record is read
// and written whole. Plain values: any thread may use them, the program uses them on the
// user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Figure kind 0..5, stored as a 32-bit integer; the Tag of the kind buttons.
using TFigureKind = int32_t;
constexpr TFigureKind fkLines = 0;
constexpr TFigureKind fkBrokenLines = 1;
constexpr TFigureKind fkCurves = 2;
constexpr TFigureKind fkTriangles = 3;
constexpr TFigureKind fkRectangles = 4;
constexpr TFigureKind fkEllipses = 5;
constexpr int kFigureKindCount = 6;

// One figure kind's settings, 16 bytes.
struct TFigurePreset {
    uint8_t Filled;     // bool byte; any non-zero byte reads as true
    uint8_t Closed;     // bool byte
    uint8_t Pad[2];     // not read; zero in new records, carried from files unchanged
    int32_t Trail;      // 0..100 earlier figures kept on screen
    int32_t Nodes;      // 2..8, meaning depends on the kind
    int32_t Gradations; // 2..32 colour steps
};

// One named configuration, 160 bytes, identical in memory and in the file.
struct TConfigRecord {
    uint8_t Name[21]; // length byte 0..20, then cp1251 characters
    uint8_t Reserved1[3];
    TFigurePreset FigurePresets[kFigureKindCount];
    int32_t FigureKind;
    int32_t Sensitivity; // sensitivitySlider position 1..7
    int32_t Dynamics;    // raw recording-level mixer value
    int32_t Symmetry;    // order 1..10
    uint8_t FullScreen;  // bool byte
    uint8_t Reserved2[3];
    int32_t Overlap;     // 0..30
    uint8_t Alternation; // bool byte
    uint8_t Reserved3[3];
    int32_t PatternTime;    // seconds, 2..3600
    int32_t LineWidth;      // 1..20
    uint8_t FixedLineWidth; // bool byte
    uint8_t Reserved4[3];
};

static_assert(sizeof(TFigurePreset) == 16);
static_assert(offsetof(TFigurePreset, Trail) == 4);
static_assert(offsetof(TFigurePreset, Gradations) == 12);
static_assert(sizeof(TConfigRecord) == 160);
static_assert(offsetof(TConfigRecord, FigurePresets) == 24);
static_assert(offsetof(TConfigRecord, FigureKind) == 120);
static_assert(offsetof(TConfigRecord, Sensitivity) == 124);
static_assert(offsetof(TConfigRecord, Dynamics) == 128);
static_assert(offsetof(TConfigRecord, Symmetry) == 132);
static_assert(offsetof(TConfigRecord, FullScreen) == 136);
static_assert(offsetof(TConfigRecord, Overlap) == 140);
static_assert(offsetof(TConfigRecord, Alternation) == 144);
static_assert(offsetof(TConfigRecord, PatternTime) == 148);
static_assert(offsetof(TConfigRecord, LineWidth) == 152);
static_assert(offsetof(TConfigRecord, FixedLineWidth) == 156);
static_assert(std::is_trivially_copyable_v<TConfigRecord>);
