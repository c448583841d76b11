// The name dialog: its form as designed, OK with an empty name (the message, the dialog stays
// open), a name of blanks, Enter and Esc, and the name kept from one showing to the next.
#include "app/UnitCnfName.h"
#include "tests/app/ModalRun.h"
#include "tests/common/TestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testsupport::MessageBoxCatcher;

TEST(NameDialog, FormAsDesigned) {
    TFormCnfName form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Имя конфигурации"));
    EXPECT_EQ(form.geometry(), QRect(329, 213, 334, 37));
    EXPECT_EQ(form.minimumSize(), QSize(334, 37)); // a dialog border: not resizable
    EXPECT_EQ(form.maximumSize(), QSize(334, 37));
    // Pairs a control with its expected rectangle, given as x, y, width and height relative to the
    // form, so one loop can compare all three and name the control that is off.
    struct Control {
        QWidget* w;
        QRect place;
    };
    for (const Control& c :
         {Control{form.Edit1, {12, 8, 137, 21}}, Control{form.BitBtn1, {160, 5, 61, 25}},
          Control{form.BitBtn2, {236, 5, 85, 25}}})
        EXPECT_EQ(c.w->geometry(), c.place) << c.w->objectName().toStdString();
    EXPECT_EQ(form.Edit1->maxLength(), 20);
    EXPECT_TRUE(form.Edit1->text().isEmpty());
    EXPECT_EQ(form.BitBtn1->text(), QStringLiteral("OK"));
    EXPECT_EQ(form.BitBtn2->text(), QStringLiteral("Отмена"));
    EXPECT_TRUE(form.BitBtn1->isDefault());
    EXPECT_FALSE(form.BitBtn1->icon().isNull());
    EXPECT_FALSE(form.BitBtn2->icon().isNull());
    EXPECT_EQ(form.font().family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(form.font().pixelSize(), 11);
}

TEST(NameDialog, EmptyNameShowsTheMessageAndStaysOpen) {
    // Declared before the dialog runs so that the message raised by the first click is recorded
    // for the checks after Run.
    MessageBoxCatcher boxes;
    TFormCnfName form;
    // Filled in by the script while the dialog is up and checked after Run returns; by then the
    // dialog has ended, so its visibility would no longer show whether the click closed it.
    bool openAfterClick = false, editFocused = false;
    bool stuck = false;
    const int result = modalrun::Run(
        form,
        [&] {
            // Read before the click, because clicking a button can move the focus away from the
            // edit.
            editFocused = form.focusWidget() == form.Edit1;
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
            openAfterClick = form.isVisible();
            modalrun::Type(form.Edit1, QStringLiteral("Вечер"));
            QTest::keyClick(form.Edit1, Qt::Key_Return);
        },
        &stuck);
    EXPECT_FALSE(stuck);
    EXPECT_TRUE(editFocused);
    EXPECT_TRUE(openAfterClick);
    // An ASSERT, since the lines below index element 0. A count of exactly one also shows that the
    // later Enter, with a name typed, raised no second message.
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].kind, MessageKind::Error);
    EXPECT_EQ(boxes.shown()[0].text.split('\n'),
              (QStringList{QStringLiteral("Отсутствует название конфигурации."),
                           QStringLiteral("Введите название конфигурации")}));
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("Вечер"));
}

TEST(NameDialog, EndsAsTheUserEndsIt) {
    struct Case {
        const char* what;
        QString typed;
        // Takes the form as an argument because the table is built before the loop creates a form
        // for each case.
        std::function<void(TFormCnfName&)> end;
        int result;
    };
    const Case cases[] = {
        {"blanks and OK", QStringLiteral("   "),
         [](TFormCnfName& f) { QTest::mouseClick(f.BitBtn1, Qt::LeftButton); }, mrOk},
        {"Esc", QStringLiteral("Утро"),
         [](TFormCnfName& f) { QTest::keyClick(f.Edit1, Qt::Key_Escape); }, mrCancel},
        {"Cancel", QStringLiteral("Утро"),
         [](TFormCnfName& f) { QTest::mouseClick(f.BitBtn2, Qt::LeftButton); }, mrCancel},
        {"Enter on an empty name, then Esc", QString(),
         [](TFormCnfName& f) {
             // The empty name must leave the dialog open here, otherwise the Esc that follows
             // would have nothing to cancel.
             QTest::keyClick(f.Edit1, Qt::Key_Return);
             QTest::keyClick(f.Edit1, Qt::Key_Escape);
         },
         mrCancel},
    };
    for (const Case& c : cases) {
        // A new catcher and form for each case keep the message count and the typed text from
        // carrying over.
        MessageBoxCatcher boxes;
        TFormCnfName form;
        bool stuck = false;
        const int result = modalrun::Run(
            form,
            [&] {
                modalrun::Type(form.Edit1, c.typed);
                c.end(form);
            },
            &stuck);
        EXPECT_FALSE(stuck) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        // Holds for mrCancel as well as mrOk: leaving the dialog neither clears nor trims the
        // edit, so three blanks stay three blanks.
        EXPECT_EQ(form.Edit1->text(), c.typed) << c.what;
        // Only the empty case expects a message; "   " is not empty, so blanks count as a name and
        // expect 0.
        EXPECT_EQ(boxes.shown().size(), c.typed.isEmpty() ? 1 : 0) << c.what;
    }
}

TEST(NameDialog, KeepsTheNameBetweenShowingsAndTakesAtMostTwenty) {
    TFormCnfName form;
    modalrun::Run(form, [&] {
        modalrun::Type(form.Edit1, QStringLiteral("абвгдеёжзийклмнопрстуфх")); // 23 letters
        QTest::keyClick(form.Edit1, Qt::Key_Return);
    });
    // The first 20 of the 23 letters stay, up to "т"; the last three, "уфх", are dropped.
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("абвгдеёжзийклмнопрст"));
    QString shownAgain;
    const int second = modalrun::Run(form, [&] {
        // Read during the second showing, so a reset done on opening would be caught. Nothing is
        // typed this time: the Enter below gives mrOk only because the old name is still there.
        shownAgain = form.Edit1->text();
        QTest::keyClick(form.Edit1, Qt::Key_Return);
    });
    EXPECT_EQ(shownAgain, QStringLiteral("абвгдеёжзийклмнопрст"));
    EXPECT_EQ(second, mrOk);
}

} // namespace
