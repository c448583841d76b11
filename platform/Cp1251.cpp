#include "platform/Cp1251.h"

#include <QList>

#include <cerrno>
#include <iconv.h>

namespace {

// Owns one iconv descriptor; an invalid one when the converter is missing.
class TConverter {
public:
    TConverter(const char* To, const char* From) : cd_(iconv_open(To, From)) {}
    ~TConverter() {
        if (valid()) iconv_close(cd_);
    }
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

} // namespace

QByteArray ToCp1251(QStringView Text) {
    // UTF-32 input makes "skip the character iconv refused" a fixed four-byte step.
    const QList<uint> ucs4 = Text.toUcs4();
    QByteArray out;
    out.reserve(ucs4.size());
    TConverter conv("CP1251", "UTF-32LE");
    if (!conv.valid()) {
        for (uint c : ucs4) out.append(c < 0x80 ? static_cast<char>(c) : '?');
        return out;
    }
    static_assert(sizeof(uint) == 4);
    QByteArray in(ucs4.size() * 4, Qt::Uninitialized);
    for (qsizetype i = 0; i < ucs4.size(); ++i) {
        const uint c = ucs4[i];
        in[4 * i] = static_cast<char>(c & 0xFF);
        in[4 * i + 1] = static_cast<char>((c >> 8) & 0xFF);
        in[4 * i + 2] = static_cast<char>((c >> 16) & 0xFF);
        in[4 * i + 3] = static_cast<char>((c >> 24) & 0xFF);
    }
    char* inPtr = in.data();
    size_t inLeft = static_cast<size_t>(in.size());
    char buffer[256];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(conv.get(), &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<qsizetype>(outPtr - buffer));
        if (rc != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ (no such character in the code page) or EINVAL (cannot happen with whole
        // UTF-32 units): one '?' for the character, then go on after it.
        out.append('?');
        const size_t skip = inLeft < 4 ? inLeft : 4;
        inPtr += skip;
        inLeft -= skip;
    }
    return out;
}

QString FromCp1251(const char* Data, std::size_t Size) {
    QString out;
    if (Size == 0) return out;
    out.reserve(static_cast<qsizetype>(Size));
    TConverter conv("UTF-8", "CP1251");
    if (!conv.valid()) {
        for (std::size_t i = 0; i < Size; ++i) {
            const auto b = static_cast<unsigned char>(Data[i]);
            out.append(b < 0x80 ? QChar(b) : QChar(QChar::ReplacementCharacter));
        }
        return out;
    }
    char* inPtr = const_cast<char*>(Data); // iconv's signature; the input is only read
    size_t inLeft = Size;
    char buffer[256];
    QByteArray utf8;
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(conv.get(), &inPtr, &inLeft, &outPtr, &outLeft);
        utf8.append(buffer, static_cast<qsizetype>(outPtr - buffer));
        if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // The undefined byte: U+FFFD in UTF-8, then the next byte.
        utf8.append("\xEF\xBF\xBD");
        ++inPtr;
        --inLeft;
    }
    return QString::fromUtf8(utf8);
}
