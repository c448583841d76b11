// A line edit's validator that takes only characters the configuration file can store: those
// of Windows-1251 (Latin and Cyrillic letters, digits, punctuation, a few signs). Any other
// character typed or pasted is left out of the text, so that a name is stored exactly as the
// user sees it. User-interface thread only.
#pragma once

#include <QValidator>

class Cp1251Validator : public QValidator {
    Q_OBJECT
public:
    explicit Cp1251Validator(QObject* parent = nullptr);

    // Removes from input what Windows-1251 cannot hold, moving pos with the text before it;
    // what is left is always acceptable.
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

// Text without the characters Windows-1251 cannot hold ('?' itself stays).
QString Cp1251Filtered(QStringView text);
