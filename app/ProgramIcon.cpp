#include "app/ProgramIcon.h"

QIcon ProgramIcon() {
    return QIcon();
}
