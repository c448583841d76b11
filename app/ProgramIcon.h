// The program's icon for its windows: the bundled hicolor pictures (16 to 256 pixels) in one
// QIcon, so each window system picks the size it shows. User-interface thread only (QIcon
// holds pixmaps).
#pragma once

#include <QIcon>

QIcon ProgramIcon();
