/*
 * Sets a record's built-in values and stores its name as a length byte followed by Windows-1251
 * bytes, with no terminating zero.
 */
#include "app/ConfigRecord.h"

#include "platform/Cp1251.h"

#include <algorithm>
#include <cstring>

void FillBuiltInConfig(TConfigRecord& Record) {
    for (TFigurePreset& preset : Record.FigurePresets) {
        preset.Filled = 0;
        preset.Closed = 0;
        preset.Trail = 100;
        preset.Nodes = 4;
        preset.Gradations = 16;
    }
    Record.FigureKind = fkLines;
    Record.Sensitivity = 0;
    Record.Dynamics = 1;
    Record.Symmetry = 3;
    Record.FullScreen = 1;
    Record.Overlap = 15;
    Record.Alternation = 0;
    Record.PatternTime = 60;
}

void SetConfigName(TConfigRecord& Record, const QString& Name) {
    // Windows-1251 has one byte per character, so cutting the bytes cuts the characters.
    const QByteArray bytes = ToCp1251(Name).left(kConfigNameMax);
    // At most 20 after the cut, so it fits the byte; an empty name stores 0 and copies nothing.
    Record.Name[0] = static_cast<uint8_t>(bytes.size());
    std::memcpy(Record.Name + 1, bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString ConfigName(const TConfigRecord& Record) {
    // The length alone ends the name: AB stored over WXYZ leaves YZ behind it, and the 2 keeps
    // them out.
    const size_t length = std::min<size_t>(Record.Name[0], kConfigNameMax);
    return FromCp1251(reinterpret_cast<const char*>(Record.Name + 1), length);
}
