#include "app/ProgramIcon.h"

QIcon ProgramIcon() {
    // Made once: adding a file decodes it, and every window takes the icon. Never destroyed,
    // so no pixmap outlives the application object's teardown.
    static const QIcon* const icon = [] {
        auto* made = new QIcon;
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            made->addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/lumitone.png").arg(size),
                          QSize(size, size));
        return made;
    }();
    return *icon;
}
