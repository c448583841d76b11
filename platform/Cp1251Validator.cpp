/*
 * Filters text by pairing its code points with their Windows-1251 bytes; the validator applies
 * that both while typing and on fixup, correcting the input instead of rejecting it.
 */
#include "platform/Cp1251Validator.h"

#include "platform/Cp1251.h"

#include <QList>

QString Cp1251Filtered(QStringView text) {
    // ToCp1251 gives one byte per code point, '?' for each it cannot hold.
    const QList<uint> points = text.toUcs4();
    const QByteArray bytes = ToCp1251(text);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < points.size() && i < bytes.size(); ++i)
        if (bytes[i] != '?' || points[i] == '?')
            out.append(QChar(static_cast<char16_t>(points[i])));
    return out;
}

Cp1251Validator::Cp1251Validator(QObject* parent) : QValidator(parent) {}

QValidator::State Cp1251Validator::validate(QString& input, int& pos) const {
    const QString kept = Cp1251Filtered(input);
    if (kept.size() != input.size()) {
        // Must precede the assignment: the prefix comes from the old text. "a日b" with pos 2 gives
        // pos 1.
        pos = static_cast<int>(Cp1251Filtered(QStringView(input).left(pos)).size());
        input = kept;
    }
    return Acceptable;
}

void Cp1251Validator::fixup(QString& input) const {
    input = Cp1251Filtered(input);
}
