// Conversion between the program's strings and the Windows-1251 bytes in which the
// configuration file stores names. The conversion goes through the C library's iconv, so no
// code table lives here. Every call opens its own converter: any thread may call these.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>

// One byte per character of Text. A character that Windows-1251 cannot hold (Latin
// letters with accents, CJK, emoji, a lone surrogate) becomes '?', so the byte count always
// equals the number of characters (code points).
QByteArray ToCp1251(QStringView Text);

// One character per byte. The one byte that Windows-1251 leaves undefined (98 hexadecimal)
// becomes U+FFFD. A zero byte is kept as U+0000.
QString FromCp1251(const char* Data, std::size_t Size);
inline QString FromCp1251(const QByteArray& Bytes) {
    return FromCp1251(Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
}
