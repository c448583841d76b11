// The name dialog: its form as designed, OK with an empty name (the message, the dialog stays
// open), a name of blanks, Enter and Esc, and the name kept from one showing to the next.
#include "app/ConfigNameDialog.h"
#include "tests/app/ModalRun.h"
#include "tests/common/TestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testsupport::MessageBoxCatcher;

TEST(NameDialog, FormAsDesigned) {
    ConfigNameDialog form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Имя конфигурации"));
    EXPECT_EQ(form.geometry(), QRect(329, 213, 334, 37));
    EXPECT_EQ(form.minimumSize(), QSize(334, 37)); // a dialog border: not resizable
    EXPECT_EQ(form.maximumSize(), QSize(334, 37));
    struct Control {
        QWidget* w;
        QRect place;
    };
    for (const Control& c :
         {Control{form.nameEdit, {12, 8, 137, 21}}, Control{form.okButton, {160, 5, 61, 25}},
          Control{form.cancelButton, {236, 5, 85, 25}}})
        EXPECT_EQ(c.w->geometry(), c.place) << c.w->objectName().toStdString();
    EXPECT_EQ(form.nameEdit->maxLength(), 20);
    EXPECT_TRUE(form.nameEdit->text().isEmpty());
    EXPECT_EQ(form.okButton->text(), QStringLiteral("OK"));
    EXPECT_EQ(form.cancelButton->text(), QStringLiteral("Отмена"));
    EXPECT_TRUE(form.okButton->isDefault());
    EXPECT_FALSE(form.okButton->icon().isNull());
    EXPECT_FALSE(form.cancelButton->icon().isNull());
    EXPECT_EQ(form.font().family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(form.font().pixelSize(), 11);
}

TEST(NameDialog, EmptyNameShowsTheMessageAndStaysOpen) {
    MessageBoxCatcher boxes;
    ConfigNameDialog form;
    bool openAfterClick = false, editFocused = false;
    bool stuck = false;
    const int result = modalrun::Run(
        form,
        [&] {
            editFocused = form.focusWidget() == form.nameEdit;
            QTest::mouseClick(form.okButton, Qt::LeftButton);
            openAfterClick = form.isVisible();
            modalrun::Type(form.nameEdit, QStringLiteral("Вечер"));
            QTest::keyClick(form.nameEdit, Qt::Key_Return);
        },
        &stuck);
    EXPECT_FALSE(stuck);
    EXPECT_TRUE(editFocused);
    EXPECT_TRUE(openAfterClick);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].kind, MessageKind::Error);
    EXPECT_EQ(boxes.shown()[0].text.split('\n'),
              (QStringList{QStringLiteral("Отсутствует название конфигурации."),
                           QStringLiteral("Введите название конфигурации")}));
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(form.nameEdit->text(), QStringLiteral("Вечер"));
}

TEST(NameDialog, EndsAsTheUserEndsIt) {
    struct Case {
        const char* what;
        QString typed;
        std::function<void(ConfigNameDialog&)> end;
        int result;
    };
    const Case cases[] = {
        {"blanks and OK", QStringLiteral("   "),
         [](ConfigNameDialog& f) { QTest::mouseClick(f.okButton, Qt::LeftButton); }, mrOk},
        {"Esc", QStringLiteral("Утро"),
         [](ConfigNameDialog& f) { QTest::keyClick(f.nameEdit, Qt::Key_Escape); }, mrCancel},
        {"Cancel", QStringLiteral("Утро"),
         [](ConfigNameDialog& f) { QTest::mouseClick(f.cancelButton, Qt::LeftButton); }, mrCancel},
        {"Enter on an empty name, then Esc", QString(),
         [](ConfigNameDialog& f) {
             QTest::keyClick(f.nameEdit, Qt::Key_Return);
             QTest::keyClick(f.nameEdit, Qt::Key_Escape);
         },
         mrCancel},
    };
    for (const Case& c : cases) {
        MessageBoxCatcher boxes;
        ConfigNameDialog form;
        bool stuck = false;
        const int result = modalrun::Run(
            form,
            [&] {
                modalrun::Type(form.nameEdit, c.typed);
                c.end(form);
            },
            &stuck);
        EXPECT_FALSE(stuck) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(form.nameEdit->text(), c.typed) << c.what;
        EXPECT_EQ(boxes.shown().size(), c.typed.isEmpty() ? 1 : 0) << c.what;
    }
}

TEST(NameDialog, KeepsTheNameBetweenShowingsAndTakesAtMostTwenty) {
    ConfigNameDialog form;
    modalrun::Run(form, [&] {
        modalrun::Type(form.nameEdit, QStringLiteral("абвгдеёжзийклмнопрстуфх")); // 23 letters
        QTest::keyClick(form.nameEdit, Qt::Key_Return);
    });
    EXPECT_EQ(form.nameEdit->text(), QStringLiteral("абвгдеёжзийклмнопрст"));
    QString shownAgain;
    const int second = modalrun::Run(form, [&] {
        shownAgain = form.nameEdit->text();
        QTest::keyClick(form.nameEdit, Qt::Key_Return);
    });
    EXPECT_EQ(shownAgain, QStringLiteral("абвгдеёжзийклмнопрст"));
    EXPECT_EQ(second, mrOk);
}

// The file keeps names in Windows-1251: a character it cannot hold is not taken, typed or
// pasted, and the name is added exactly as it shows.
TEST(NameDialog, TakesOnlyWhatTheFileCanHold) {
    ConfigNameDialog form;
    bool stuck = false;
    const int result = modalrun::Run(
        form,
        [&] {
            form.nameEdit->clear();
            modalrun::Type(form.nameEdit, QStringLiteral("Café №1 ü"));
            form.nameEdit->insert(QStringLiteral(" Grüße"));
            QTest::keyClick(form.nameEdit, Qt::Key_Return);
        },
        &stuck);
    EXPECT_FALSE(stuck);
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(form.nameEdit->text(), QStringLiteral("Caf №1  Gre"));
}

} // namespace

// Wherever the panel stands, the dialog opens over it, below the configuration box: at the place
// the design gave it on the screen the design was made for (the panel centred on 800 x 600).
TEST(NameDialog, OpensOverThePanelWhereverItIs) {
    QWidget panel;
    panel.resize(604, 441);
    for (const QPoint at : {QPoint(98, 79), QPoint(0, 0), QPoint(658, 319), QPoint(1300, 40)}) {
        SCOPED_TRACE(at.x());
        panel.move(at);
        ConfigNameDialog form(&panel);
        QPoint shownAt;
        modalrun::Run(form, [&] {
            shownAt = form.frameGeometry().topLeft(); // the window's place, frame and all
            QTest::keyClick(form.nameEdit, Qt::Key_Escape);
        });
        EXPECT_EQ(shownAt, panel.geometry().topLeft() + QPoint(231, 134));
        // Over the panel, beside the configuration box (which spans 154..292 across).
        EXPECT_TRUE(panel.geometry().contains(QRect(shownAt, form.frameSize())));
    }
    // On the design's own screen that is the designed place.
    EXPECT_EQ(QPoint(98, 79) + ConfigNameDialog::kOffsetFromOwner, QPoint(329, 213));
}
