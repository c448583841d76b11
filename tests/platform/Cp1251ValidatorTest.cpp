// The name box's validator: what Windows-1251 cannot hold is not taken, typed or pasted, and
// what it can hold is taken exactly (every character of the code page, '?' included).
#include "platform/Cp1251Validator.h"
#include "platform/Cp1251.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

TEST(Cp1251Validator, LeavesOutWhatTheCodePageCannotHold) {
    QString lone = QStringLiteral("x");
    lone.append(QChar(0xD800));
    lone.append(QLatin1Char('y'));
    // The cursor moves back by the UTF-16 units removed before it. In "Müller 2" with the cursor
    // at 2, the ü at index 1 goes and the cursor becomes 1; in the emoji case both halves of the
    // pair go and 2 becomes 0.
    const struct {
        QString input;
        int pos;
        QString kept;
        int keptPos;
    } cases[] = {
        {QStringLiteral("Основная"), 8, QStringLiteral("Основная"), 8},
        {QStringLiteral("Café"), 4, QStringLiteral("Caf"), 3},
        {QStringLiteral("Müller 2"), 2, QStringLiteral("Mller 2"), 1},
        {QStringLiteral("a中b"), 3, QStringLiteral("ab"), 2},
        {QStringLiteral("😀ok"), 2, QStringLiteral("ok"), 0}, // a pair: one character
        {lone, 3, QStringLiteral("xy"), 2},
        {QStringLiteral("Что? №5 € ©"), 11, QStringLiteral("Что? №5 € ©"), 11},
        {QStringLiteral("ÄÖÜ"), 1, QString(), 0},
        {QString(), 0, QString(), 0},
    };
    Cp1251Validator validator;
    for (const auto& c : cases) {
        // validate rewrites the text and the cursor in place, so it gets copies; the untouched
        // input is needed again for fixup.
        QString input = c.input;
        int pos = c.pos;
        // Acceptable even when nothing is left: the validator cuts out characters instead of
        // refusing the text, so the rest of a paste survives.
        EXPECT_EQ(validator.validate(input, pos), QValidator::Acceptable) << c.input.toStdString();
        EXPECT_EQ(input, c.kept) << c.input.toStdString();
        EXPECT_EQ(pos, c.keptPos) << c.input.toStdString();
        // What is kept is stored exactly.
        EXPECT_EQ(FromCp1251(ToCp1251(input)), input) << c.input.toStdString();
        QString fixed = c.input;
        validator.fixup(fixed);
        EXPECT_EQ(fixed, c.kept);
    }
}

TEST(Cp1251Validator, EveryCharacterOfTheCodePageIsTaken) {
    Cp1251Validator validator;
    // Control bytes are left out, and so is 0x98, which decodes to a replacement character that
    // the code page cannot hold.
    for (int b = 0x20; b < 256; ++b) {
        if (b == 0x98 || b == 0x7F) continue;
        QString one = FromCp1251(QByteArray(1, static_cast<char>(b)));
        int pos = 1;
        validator.validate(one, pos);
        EXPECT_EQ(one.size(), 1) << "byte " << b;
    }
}

// Types text character by character, as a keyboard layout delivers it.
void Type(QWidget* w, const QString& text) {
    for (QChar c : text) {
        // With an unknown key the edit has only the event's text to go by. sendEvent delivers
        // before it returns and does not take ownership, so the events can live on the stack.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

TEST(Cp1251Validator, TypingAndPastingIntoALineEdit) {
    QLineEdit edit;
    edit.setMaxLength(20);
    // setValidator does not take ownership; the edit as parent deletes the validator.
    edit.setValidator(new Cp1251Validator(&edit));
    edit.show();
    Type(&edit, QStringLiteral("Résumé ёж"));
    EXPECT_EQ(edit.text(), QStringLiteral("Rsum ёж"));
    // Nine characters typed, two é dropped: the cursor stands after the seven that are left.
    EXPECT_EQ(edit.cursorPosition(), 7);
    edit.clear();
    QApplication::clipboard()->setText(QStringLiteral("Grüße aus Köln"));
    edit.paste();
    // Pasted text arrives in one piece, and ü, ß and ö are cut from its middle.
    EXPECT_EQ(edit.text(), QStringLiteral("Gre aus Kln"));
}
