// The program icon holds every bundled size, each drawn (opaque in the middle, see-through in
// the corner), and the name dialog carries it.
#include "app/ProgramIcon.h"
#include "app/ConfigNameDialog.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramIcon, HoldsEveryHicolorSize) {
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    QList<QSize> expected;
    for (int s : {16, 22, 24, 32, 48, 64, 128, 256}) expected << QSize(s, s);
    EXPECT_EQ(icon.availableSizes(), expected);
    for (const QSize& s : expected) {
        const QImage img = icon.pixmap(s).toImage();
        ASSERT_EQ(img.size(), s);
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << s.width();
        EXPECT_EQ(qAlpha(img.pixel(s.width() / 2, s.height() / 2)), 255) << s.width();
    }
}

TEST(ProgramIcon, NameDialogShowsIt) {
    ConfigNameDialog form;
    EXPECT_EQ(form.windowIcon().availableSizes(), ProgramIcon().availableSizes());
}

} // namespace
