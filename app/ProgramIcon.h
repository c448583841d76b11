// The program's icon for its windows: the bundled hicolor pictures (16 to 256 pixels) in one
// QIcon, so each window system picks the size it shows. ProgramIcon is for the user-interface
// thread only (QIcon holds pixmaps); the pictures may be decoded on any thread beforehand
// (StartUpLoads does, while the panel is being built).
#pragma once

#include <QIcon>
#include <QImage>
#include <QList>

#include <future>

QIcon ProgramIcon();

// The icon's pictures, smallest first, decoded and in the format the icon keeps. Any thread.
QList<QImage> ProgramIconPictures();
// Pictures being decoded elsewhere: the first ProgramIcon() waits for them rather than decoding
// its own. User-interface thread, before the first ProgramIcon().
void SetProgramIconPictures(std::shared_future<QList<QImage>> pictures);
