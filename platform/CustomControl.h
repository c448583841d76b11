// TCustomControl: the base widget of the skinned controls. It stands in for a windowed control
// that answers its own hit test and is told when the mouse enters and leaves it.
//
// One application-wide event filter (installed by the first control) runs before Qt picks the
// receiver of a mouse event: every hit-testing control under the point that answers
// HTTRANSPARENT is marked Qt::WA_TransparentForMouseEvents, so the event, the grab and Qt's own
// enter/leave go to the widget beneath. The same filter keeps the one "control under the mouse"
// and sends the leave notice to the old one and then the enter notice to the new one; a notice
// is passed on to the parent controls, so a control also hears about its children.
// User-interface thread only.
//
// Qt is not exception-safe, so no exception may unwind through its frames: whatever Qt calls in
// our controls (event handlers, paint, timer slots, property writes from forms) and every slot
// that listens to a signal (nothing may be thrown through a signal's delivery) runs its work
// through CatchAtQtBoundary, and an exception that escapes is shown as an error message once
// control is back in the event loop (never inside a paint).
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>

class TCustomControl : public QWidget {
    Q_OBJECT
public:
    enum : int { HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1 };

    explicit TCustomControl(QWidget* parent = nullptr);
    ~TCustomControl() override;

    // The answer for a point in client coordinates: HTCLIENT takes the mouse, HTTRANSPARENT
    // lets it through to what lies beneath.
    virtual int HitTest(const QPoint& clientPos);

    // The mouse entered or left this control or one of its children. The base passes the
    // notice on to the nearest control among the ancestors.
    virtual void CMMouseEnter();
    virtual void CMMouseLeave();

    // Whether the form is being designed; always false at run time.
    bool IsDesigning() const { return false; }

    // The nearest TCustomControl among w and its ancestors.
    static TCustomControl* NotifyTarget(QWidget* w);

    // The widget the mouse is over as the filter last saw it (for tests).
    static QWidget* MouseControl();

    // Installs the application-wide filter if it is not yet installed.
    static void InstallHitTestFilter();

protected:
    TCustomControl* ParentControl() const;
};

// Shows text as an error message box once the event loop runs again (at once when there is no
// application object, so no event loop to wait for).
void ShowMessageLater(const QString& text);

// Runs work; an exception that escapes it is caught and its text given to report (by default
// ShowMessageLater). Returns whether work completed.
template <class F, class R> bool CatchAtQtBoundary(F&& work, R&& report) noexcept {
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        report(QString::fromUtf8(e.what()));
    } catch (...) {
        report(QStringLiteral("Unexpected error"));
    }
    return false;
}

template <class F> bool CatchAtQtBoundary(F&& work) noexcept {
    return CatchAtQtBoundary(static_cast<F&&>(work), ShowMessageLater);
}
