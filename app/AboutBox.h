// The about box: a borderless elliptic window in blue with the about picture, the version and
// an OK button layer. It is made once at start-up and kept; showModal centres it on its owner
// and returns mrOk when the OK button is released (Esc also closes it, with mrCancel).
// The window is translucent and paints its own smooth ellipse; its elliptic region clips it
// where the window system cannot blend windows, and takes the mouse only inside the ellipse.
// On Wayland it is a pop-up of its owner, so that it can be placed over the owner's middle.
// User-interface thread only.
#pragma once

#include "app/ModalResult.h"
#include "kit/Layers.h"

#include <QDialog>
#include <QRegion>

#include <memory>

class QLabel;

namespace Ui {
class AboutBox;
}

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* owner = nullptr);
    ~AboutBox() override;

    QLabel* picture;
    QLabel* versionLabel;
    TButtonLayer* okButton;

    // Shows the box modally over the middle of its owner; mrOk or mrCancel.
    int showModal();
    // Closes the box with mrOk, whichever mouse button was released.
    void onOkReleased();

    // The elliptic region over the whole form, set as the window's shape.
    const QRegion& ellipse() const { return m_region; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void makeRegion();

    std::unique_ptr<Ui::AboutBox> ui;
    QRegion m_region;
};
