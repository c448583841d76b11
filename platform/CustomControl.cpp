/*
 * Steers mouse events by changing widget attributes before Qt looks up the receiver. For each
 * mouse event on a window, the filter undoes its previous marks, probes down from the top-level
 * widget, and records the widget it settles on. A change of that record triggers the leave and
 * enter notices, which climb the parent controls through the base handlers. The filter returns
 * false throughout, so it never consumes an event.
 */
#include "platform/CustomControl.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

#include <vector>

namespace {

// Decides where mouse events land, as described in the header.
class HitTestFilter : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        switch (ev->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            break;
        case QEvent::Leave:
            // Widgets get Leave events too; only a window's own Leave means that the pointer is
            // over none of its widgets.
            if (obj->isWindowType()) CatchAtQtBoundary([&] { SetMouseControl(nullptr); });
            return false;
        default:
            return false;
        }
        auto* window = qobject_cast<QWindow*>(obj);
        // The same mouse event passes here again when Qt sends it to a widget; only the window's
        // pass comes early enough to affect the choice.
        if (!window) return false;
        QWidget* top = TopLevelOf(window);
        if (!top) return false;
        auto* me = static_cast<QMouseEvent*>(ev);
        // The hit tests and the enter and leave notices are our code called from Qt's.
        CatchAtQtBoundary([&] { SetMouseControl(Mark(top, me->position().toPoint())); });
        return false;
    }

    QPointer<QWidget> mouseControl;

private:
    static QWidget* TopLevelOf(QWindow* window) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == window) return w;
        return nullptr;
    }

    // Clears the earlier marks, then marks every control that lets this point through, and
    // returns the widget that will receive the event.
    QWidget* Mark(QWidget* top, QPoint pos) {
        // Marks outlive the event because Qt's lookup happens after the filter returns. QPointer
        // skips controls destroyed since then.
        for (auto& w : marked_)
            if (w) w->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        marked_.clear();
        // childAt skips widgets marked transparent, so each mark exposes the next one beneath.
        // With a transparent label over a button, the first pass marks the label and the second
        // returns the button. After 256 passes the top-level widget is taken.
        for (int guard = 0; guard < 256; ++guard) {
            QWidget* w = top->childAt(pos);
            if (!w) return top;
            auto* c = qobject_cast<TCustomControl*>(w);
            if (!c || c->HitTest(c->mapFrom(top, pos)) != TCustomControl::HTTRANSPARENT) return w;
            c->setAttribute(Qt::WA_TransparentForMouseEvents, true);
            marked_.emplace_back(c);
        }
        return top;
    }

    void SetMouseControl(QWidget* target) {
        if (target == mouseControl) return;
        QPointer<QWidget> old = mouseControl;
        mouseControl = target;
        // Leave first, then enter, as the window system sends them.
        if (old)
            if (TCustomControl* c = TCustomControl::NotifyTarget(old)) c->CMMouseLeave();
        // CMMouseLeave may destroy target or change the mouse control; the comparison then fails
        // and no stale enter is sent.
        if (target && target == mouseControl)
            if (TCustomControl* c = TCustomControl::NotifyTarget(target)) c->CMMouseEnter();
    }

    std::vector<QPointer<QWidget>> marked_;
};

HitTestFilter*& Filter() {
    static HitTestFilter* filter = nullptr;
    return filter;
}

} // namespace

TCustomControl::TCustomControl(QWidget* parent) : QWidget(parent) {
    InstallHitTestFilter();
}

TCustomControl::~TCustomControl() = default;

void TCustomControl::InstallHitTestFilter() {
    if (Filter() || !qApp) return;
    Filter() = new HitTestFilter;
    Filter()->setParent(qApp);
    qApp->installEventFilter(Filter());
}

int TCustomControl::HitTest(const QPoint&) {
    return HTCLIENT;
}

TCustomControl* TCustomControl::ParentControl() const {
    return NotifyTarget(parentWidget());
}

TCustomControl* TCustomControl::NotifyTarget(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* c = qobject_cast<TCustomControl*>(w)) return c;
    return nullptr;
}

// An override that does not call the base stops the climb here. Moving between two children gives
// their common parent a leave, then an enter.
void TCustomControl::CMMouseEnter() {
    if (TCustomControl* p = ParentControl()) p->CMMouseEnter();
}

void TCustomControl::CMMouseLeave() {
    if (TCustomControl* p = ParentControl()) p->CMMouseLeave();
}

QWidget* TCustomControl::MouseControl() {
    return Filter() ? Filter()->mouseControl.data() : nullptr;
}

void ShowMessageLater(const QString& text) {
    if (!qApp) {
        ShowMessage(text);
        return;
    }
    // The lambda holds its own copy of text, since the caller's string may be gone when it runs.
    QMetaObject::invokeMethod(
        qApp, [text] { ShowMessage(text); }, Qt::QueuedConnection);
}
