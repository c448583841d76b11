#include "app/ProgramIcon.h"

#include <QPixmap>

namespace {

std::shared_future<QList<QImage>>& GivenPictures() {
    static std::shared_future<QList<QImage>> given;
    return given;
}

} // namespace

QList<QImage> ProgramIconPictures() {
    QList<QImage> pictures;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImage picture(QStringLiteral(":/icons/hicolor/%1x%1/apps/lumitone.png").arg(size));
        // The format a pixmap of a picture with alpha keeps: taken over as it is.
        picture.convertTo(QImage::Format_ARGB32_Premultiplied);
        pictures << picture;
    }
    return pictures;
}

void SetProgramIconPictures(std::shared_future<QList<QImage>> pictures) {
    GivenPictures() = std::move(pictures);
}

QIcon ProgramIcon() {
    // Made once, as every window takes the icon. Never destroyed, so no pixmap outlives the
    // application object's teardown.
    static const QIcon* const icon = [] {
        auto* made = new QIcon;
        QList<QImage> pictures;
        if (GivenPictures().valid()) {
            try {
                pictures = GivenPictures().get();
            } catch (const std::exception&) {
                // Decoded again below, where a failure shows as it always did.
            }
        }
        if (pictures.isEmpty()) pictures = ProgramIconPictures();
        for (QImage& picture : pictures) made->addPixmap(QPixmap::fromImage(std::move(picture)));
        return made;
    }();
    return *icon;
}
