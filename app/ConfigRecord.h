// The working copy of the settings and the helpers around one configuration record: the
// built-in values and the record's name. CurrentConfig is what the panel's controls edit and
// the engine reads; it is filled whole from the chosen record of the configuration list.
// User-interface thread only.
#pragma once

#include "engine/PatternTypes.h"

#include <QString>

constexpr int kConfigNameMax = 20; // characters (bytes) a record's name holds

// Writes the built-in values into every field but Name (which stays as it is). LineWidth and
// FixedLineWidth stay as they are too; in a zero-filled record they are 0.
void FillBuiltInConfig(TConfigRecord& Record);

// Stores Name cut to its first 20 characters, in Windows-1251. Bytes after the stored name
// are left as they are (they are reserved and may have come from a file).
void SetConfigName(TConfigRecord& Record, const QString& Name);

// The stored name. A length byte above 20 (a damaged file) reads the 20 name bytes only.
QString ConfigName(const TConfigRecord& Record);
