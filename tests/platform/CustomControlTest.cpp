// The application-wide hit test: a control that answers "transparent" lets the press, the
// grab and the enter/leave notices go to the widget beneath, also to a lower sibling.
#include "platform/CustomControl.h"

#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Transparent in its left half; records what it receives.
class HalfControl : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    int HitTest(const QPoint& p) override { return p.x() < width() / 2 ? HTTRANSPARENT : HTCLIENT; }
    void CMMouseEnter() override {
        log->push_back(objectName() + " enter");
        TCustomControl::CMMouseEnter();
    }
    void CMMouseLeave() override {
        log->push_back(objectName() + " leave");
        TCustomControl::CMMouseLeave();
    }
    void mousePressEvent(QMouseEvent*) override { log->push_back(objectName() + " press"); }
    QStringList* log = nullptr;
};

TEST(CustomControl, TransparentPartsReachTheSiblingBeneath) {
    QStringList log;
    QWidget form;
    form.resize(200, 100);
    HalfControl lower(&form), upper(&form);
    lower.setObjectName("lower");
    upper.setObjectName("upper");
    lower.log = upper.log = &log;
    lower.setGeometry(0, 0, 200, 100);
    upper.setGeometry(100, 0, 100, 100); // transparent over x 100..149
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QWindow* win = form.windowHandle();

    QTest::mouseMove(win, QPoint(120, 50));
    QTest::mouseClick(win, Qt::LeftButton, {}, QPoint(120, 50));
    // Lower is transparent at 20 (its left half): the click reaches the form.
    QTest::mouseMove(win, QPoint(160, 50));
    QTest::mouseClick(win, Qt::LeftButton, {}, QPoint(160, 50));
    QTest::mouseMove(win, QPoint(20, 50));
    QTest::mouseClick(win, Qt::LeftButton, {}, QPoint(20, 50));
    EXPECT_EQ(log, QStringList({"lower enter", "lower press", "lower leave", "upper enter",
                                "upper press", "upper leave"}));
    EXPECT_EQ(TCustomControl::MouseControl(), &form);
}

TEST(CustomControl, NoticesPassToParents) {
    QStringList log;
    QWidget form;
    form.resize(200, 100);
    HalfControl outer(&form);
    outer.setObjectName("outer");
    outer.log = &log;
    outer.setGeometry(0, 0, 200, 100);
    HalfControl inner(&outer);
    inner.setObjectName("inner");
    inner.log = &log;
    inner.setGeometry(150, 0, 50, 100); // solid over x 175..199
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QWindow* win = form.windowHandle();
    QTest::mouseMove(win, QPoint(120, 50));
    log.clear();
    QTest::mouseMove(win, QPoint(190, 50));
    QTest::mouseMove(win, QPoint(120, 50));
    EXPECT_EQ(log, QStringList({"outer leave", "inner enter", "outer enter", "inner leave",
                                "outer leave", "outer enter"}));
}

} // namespace
