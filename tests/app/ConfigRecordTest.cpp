/*
 * Pins the 160-byte layout of the configuration record and the rules for its name, which is a
 * length byte followed by 20 bytes with one byte per character. Each test starts from a zeroed
 * record, changes it through SetConfigName, FillBuiltInConfig or direct writes, and checks the raw
 * bytes or what ConfigName reads back. The tests share no state and can run in any order.
 */
#include "app/ConfigRecord.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Copies the whole record, reserved and padding bytes included, so a comparison also catches a
// change in size.
QByteArray Bytes(const TConfigRecord& Record) {
    return QByteArray(reinterpret_cast<const char*>(&Record), sizeof Record);
}

// Writes the value lowest byte first over four existing bytes: 100 becomes 64 00 00 00 in hex.
void PutInt(QByteArray& Bytes, int Offset, int32_t Value) {
    for (int i = 0; i < 4; ++i) Bytes[Offset + i] = static_cast<char>((Value >> (8 * i)) & 0xFF);
}

} // namespace

TEST(ConfigRecord, BuiltInRecordByteForByte) {
    TConfigRecord record{};
    SetConfigName(record, QStringLiteral("Основная"));
    FillBuiltInConfig(record);

    QByteArray expected(160, '\0');
    // The length byte comes first, then the eight letters at 1 to 8; the unused name bytes up to
    // 20 stay zero.
    expected[0] = 8;
    expected.replace(1, 8, QByteArray("\xCE\xF1\xED\xEE\xE2\xED\xE0\xFF"));
    for (int k = 0; k < 6; ++k) {
        // Rows start at 24, 40 and so on up to 104, so the last one ends at 119, just before
        // FigureKind.
        const int row = 24 + 16 * k; // Filled 0, Closed 0, padding 0
        PutInt(expected, row + 4, 100);
        PutInt(expected, row + 8, 4);
        PutInt(expected, row + 12, 16);
    }
    PutInt(expected, 120, 0);  // FigureKind: lines
    PutInt(expected, 124, 0);  // Sensitivity, below the trackbar's range, stored as it is
    PutInt(expected, 128, 1);  // Dynamics
    PutInt(expected, 132, 3);  // Symmetry IV
    expected[136] = 1;         // FullScreen
    PutInt(expected, 140, 15); // Overlap
    expected[144] = 0;         // Alternation
    PutInt(expected, 148, 60); // PatternTime
    PutInt(expected, 152, 0);  // LineWidth
    expected[156] = 0;         // FixedLineWidth
    EXPECT_EQ(Bytes(record).toHex(' '), expected.toHex(' '));
}

TEST(ConfigRecord, BuiltInValuesLeaveNameAndLineWidthAlone) {
    TConfigRecord record{};
    SetConfigName(record, QStringLiteral("Моя"));
    // Nonzero on purpose: the byte-for-byte test expects 0 in both line width fields, so it could
    // not tell "left alone" from "set to 0".
    record.LineWidth = 7;
    record.FixedLineWidth = 1;
    FillBuiltInConfig(record);
    EXPECT_EQ(ConfigName(record), QStringLiteral("Моя"));
    EXPECT_EQ(record.LineWidth, 7);
    EXPECT_EQ(record.FixedLineWidth, 1);
    // Shows that the built-in values were really filled in.
    EXPECT_EQ(record.Symmetry, 3);
}

TEST(ConfigRecord, NamesAreCutToTwentyCharacters) {
    struct Case {
        QString name;
        QString stored;
    };
    const QString latin20 = QStringLiteral("ABCDEFGHIJKLMNOPQRST");
    const QString cyr20 = QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТ");
    const Case cases[] = {
        {QString(), QString()},
        {QStringLiteral("Основная"), QStringLiteral("Основная")},
        {latin20, latin20},
        {latin20 + QStringLiteral("U"), latin20},
        {cyr20, cyr20},
        {cyr20 + QStringLiteral("УФХ"), cyr20},
        {QStringLiteral("Дом 😀 №1"), QStringLiteral("Дом ? №1")}, // the emoji is one character
        {QStringLiteral("   "), QStringLiteral("   ")},
    };
    for (const Case& c : cases) {
        TConfigRecord record{};
        SetConfigName(record, c.name);
        // The length byte counts stored characters, not UTF-16 units: the emoji name has 9 units
        // but is stored as 8.
        EXPECT_EQ(record.Name[0], c.stored.size()) << c.name.toStdString();
        EXPECT_EQ(ConfigName(record), c.stored) << c.name.toStdString();
    }
}

TEST(ConfigRecord, ShorterNameKeepsTheBytesAfterIt) {
    TConfigRecord record{};
    SetConfigName(record, QStringLiteral("ABCDEFGH"));
    SetConfigName(record, QStringLiteral("Юг"));
    EXPECT_EQ(ConfigName(record), QStringLiteral("Юг"));
    // "Юг" overwrites only the length and bytes 1 and 2, so "CDEFGH" of the old name remains from
    // byte 3 on.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(record.Name + 3), 6), QByteArray("CDEFGH"));
}

TEST(ConfigRecord, LengthByteAboveTwentyReadsTheTwentyNameBytesOnly) {
    TConfigRecord record{};
    std::memset(record.Name + 1, 'n', 20);
    // A different letter right behind the name, so reading even one byte too many would show an
    // "r".
    std::memset(record.Reserved1, 'r', sizeof record.Reserved1);
    // 21 is the first length past the limit, 24 would run beyond the reserved bytes, and 255 would
    // run past the end of the record.
    for (int length : {21, 24, 255}) {
        record.Name[0] = static_cast<uint8_t>(length);
        EXPECT_EQ(ConfigName(record), QString(20, QLatin1Char('n'))) << length;
    }
}
