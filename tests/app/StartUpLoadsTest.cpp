// The start-up loads: begun before the application object, they hand over the fonts and the
// icon's pictures once it exists; ended first, they leave their steps out and the icon is
// decoded where it is asked for.
#include "app/StartUpLoads.h"
#include "app/ProgramIcon.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

QList<QSize> IconSizes() {
    QList<QSize> sizes;
    for (int s : {16, 22, 24, 32, 48, 64, 128, 256}) sizes << QSize(s, s);
    return sizes;
}

TEST(StartUpLoads, HandOverTheFontsAndThePicturesOnceTheApplicationExists) {
    StartUpLoads loads;
    const std::shared_future<QList<QImage>> pictures = loads.pictures();
    const StartUpLoads::WithApplication withApplication(loads);
    // The pictures come after the font configuration.
    ASSERT_EQ(pictures.wait_for(10s), std::future_status::ready);
    StartUpLoads::waitForFonts();
    const QList<QImage> given = pictures.get();
    ASSERT_EQ(given.size(), IconSizes().size());
    EXPECT_EQ(given, ProgramIconPictures());
    EXPECT_EQ(ProgramIcon().availableSizes(), IconSizes());
    EXPECT_EQ(ProgramIcon().pixmap(32).toImage(), given[3]);
}

TEST(StartUpLoads, EndedFirstTheyLeaveTheirStepsOut) {
    struct Case {
        const char* name;
        bool applicationMade;
    };
    for (const Case c : {Case{"the application object never came", false},
                         Case{"ended as soon as it came", true}}) {
        SCOPED_TRACE(c.name);
        std::shared_future<QList<QImage>> pictures;
        {
            StartUpLoads loads;
            pictures = loads.pictures();
            if (c.applicationMade) {
                { const StartUpLoads::WithApplication withApplication(loads); }
                // Ended: whatever was left out is told at once, while the loads still exist.
                ASSERT_EQ(pictures.wait_for(0s), std::future_status::ready);
            }
        }
        ASSERT_EQ(pictures.wait_for(0s), std::future_status::ready);
        // Left out, or done before the end came: either way the icon is whole.
        try {
            EXPECT_EQ(pictures.get(), ProgramIconPictures());
        } catch (const std::future_error& e) {
            EXPECT_EQ(e.code(), std::future_errc::broken_promise);
        }
        StartUpLoads::waitForFonts(); // no loads: returns at once
    }
    EXPECT_EQ(ProgramIcon().availableSizes(), IconSizes());
}

} // namespace
