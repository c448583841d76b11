// The name dialog: asks for the name under which the present settings are added to the list of
// configurations. It is made once at start-up and kept, so the name typed last is there again
// the next time. OK with an empty name shows a message and keeps the dialog open; a name of
// blanks is accepted. Esc, Cancel and the close box end it with mrCancel. It opens over its
// owner (the panel), below the configuration box, wherever the panel is.
// User-interface thread only.
#pragma once

#include "app/ModalResult.h"

#include <QDialog>
#include <QPoint>

#include <memory>

class QLineEdit;
class QPushButton;

namespace Ui {
class ConfigNameDialog;
}

class ConfigNameDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConfigNameDialog(QWidget* owner = nullptr);
    ~ConfigNameDialog() override;

    // The name, at most 20 characters, each one the configuration file's code page
    // (Windows-1251) holds: others are not taken when typed or pasted.
    QLineEdit* nameEdit;
    // OK (the default button: Enter presses it) and Cancel (Esc presses it).
    QPushButton* okButton;
    QPushButton* cancelButton;

    // OK: closes the dialog with mrOk unless the name is empty.
    void onOkClicked();
    // Shows the dialog modally; mrOk or mrCancel.
    int showModal();

    // Where the dialog stands from its owner's client area: its designed place, 329, 213, from
    // the panel centred on the 800 x 600 screen the design was made for.
    static constexpr QPoint kOffsetFromOwner{329 - (800 - 604) / 2, 213 - (600 - 441) / 2};

private:
    std::unique_ptr<Ui::ConfigNameDialog> ui;
};
