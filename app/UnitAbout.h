// TFormAbout: the about box, made once at start-up and kept. User-interface thread only.
#pragma once

#include <QDialog>

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);

    // Shows the box until OK; the result is mrOk.
    int ShowModal();
};
