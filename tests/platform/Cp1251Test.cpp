/*
 * Checks the conversion between QString and Windows-1251 bytes in both directions: defined bytes
 * map to one character and back, a character without a byte costs one question mark, and a text of
 * two thousand characters keeps its length.
 */
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

TEST(Cp1251, EveryDefinedByteRoundTripsAsOneCharacter) {
    for (int b = 0; b < 256; ++b) {
        if (b == 0x98) continue; // the one byte the code page leaves undefined
        // Built from a count and a character so that byte 0 is kept as data.
        const QByteArray byte(1, static_cast<char>(b));
        const QString text = FromCp1251(byte);
        ASSERT_EQ(text.size(), 1) << "byte " << b;
        EXPECT_EQ(ToCp1251(text), byte) << "byte " << b;
    }
}

TEST(Cp1251, KnownCharacters) {
    EXPECT_EQ(ToCp1251(u"Основная"), QByteArray("\xCE\xF1\xED\xEE\xE2\xED\xE0\xFF"));
    EXPECT_EQ(ToCp1251(u"Ёё№€"), QByteArray("\xA8\xB8\xB9\x88"));
    EXPECT_EQ(FromCp1251(QByteArray("\xC0\xDF\xE0\xFF")), QStringLiteral("АЯая"));
    EXPECT_EQ(ToCp1251(u""), QByteArray());
    EXPECT_EQ(FromCp1251(QByteArray()), QString());
}

TEST(Cp1251, UnrepresentableCharactersBecomeOneQuestionMarkEach) {
    // Latin with accent, CJK, an emoji (a surrogate pair: one character), a lone surrogate.
    QString text = QStringLiteral("aé中😀b");
    text.append(QChar(0xD800));
    text.append(QLatin1Char('c'));
    // Eight UTF-16 units give seven bytes, since the surrogate pair shares one mark.
    EXPECT_EQ(ToCp1251(text), QByteArray("a???b?c"));
}

TEST(Cp1251, UndefinedByteAndZeroByteDecode) {
    // The length is given because the zero byte would otherwise end the literal.
    const QByteArray bytes("A\x98\x00\xC1", 4);
    const QString text = FromCp1251(bytes);
    ASSERT_EQ(text.size(), 4);
    EXPECT_EQ(text[0], QLatin1Char('A'));
    EXPECT_EQ(text[1], QChar(QChar::ReplacementCharacter));
    EXPECT_EQ(text[2], QChar(0));
    EXPECT_EQ(text[3], QChar(0x0411)); // Б
}

TEST(Cp1251, LongTextsCrossTheConverterBuffer) {
    QString text;
    for (int i = 0; i < 1000; ++i) text += QStringLiteral("Жé");
    const QByteArray bytes = ToCp1251(text);
    ASSERT_EQ(bytes.size(), 2000);
    // Exact counts of both characters show that nothing is lost or doubled where one buffer ends
    // and the next begins.
    EXPECT_EQ(bytes.count('\xC6'), 1000);
    EXPECT_EQ(bytes.count('?'), 1000);
    const QString back = FromCp1251(bytes);
    EXPECT_EQ(back.size(), 2000);
    EXPECT_EQ(back.count(QChar(0x0416)), 1000);
}
