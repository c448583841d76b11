// TFormCnfName: the configuration-name dialog, made once at start-up and kept; the typed name
// stays in Edit1 from one showing to the next. User-interface thread only.
#pragma once

#include <QDialog>

class QLineEdit;

class TFormCnfName : public QDialog {
    Q_OBJECT
public:
    explicit TFormCnfName(QWidget* parent = nullptr);

    // mrOk when a name was confirmed, mrCancel otherwise.
    int ShowModal();
    void BitBtn1Click();

    QLineEdit* Edit1;
};
