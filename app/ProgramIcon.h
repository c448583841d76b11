// The program's icon, shared by its windows. User-interface thread only.
#pragma once

#include <QIcon>

QIcon ProgramIcon();
