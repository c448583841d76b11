#include "app/PatternWindow.h"

#include "app/PatternSession.h"
#include "app/ProgramIcon.h"
#include "platform/SharedPicture.h"
#include "platform/WindowSystem.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include <cstring>

namespace {

// Keyboard codes of the digit row (1..9, then 0) as X11 and Wayland report them alike: the
// digits' place on the keyboard, whatever the layout or Shift makes of the key.
constexpr quint32 kDigitRowFirstCode = 10;
constexpr quint32 kDigitRowLastCode = 19;

} // namespace

PatternWindow::PatternWindow(PatternSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_session(session) {
    setObjectName(QStringLiteral("patternWindow"));
    setWindowTitle(tr("Lumitone   (Для прекращения нажмите клавишу Esc)"));
    setWindowIcon(ProgramIcon());
    setGeometry(kRestoredBounds);
    // The picture covers the whole window: nothing is erased before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Closing the pattern ends a session, never the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setFocusPolicy(Qt::StrongFocus);
    // The display shares the picture's memory: the server copies it to the window itself.
    m_onScreen = m_session.sharedPicture() != nullptr;
    setAttribute(Qt::WA_PaintOnScreen, m_onScreen);
    followFullScreen();
    connect(&m_session, &PatternSession::started, this, &PatternWindow::showModal);
    connect(&m_session, &PatternSession::frameDrawn, this, &PatternWindow::showChanges);
    connect(&m_session, &PatternSession::settingChanged, this, [this](PatternSession::Setting s) {
        if (s == PatternSession::FullScreen) followFullScreen();
    });
}

PatternWindow::~PatternWindow() = default;

const QImage& PatternWindow::picture() const {
    return m_session.Picture;
}

void PatternWindow::setBorderStyle(TBorderStyle value) {
    if (value == m_borderStyle) return;
    m_borderStyle = value;
    const bool visible = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, value == bsNone);
    if (visible) show(); // changing the flags hides a shown window
}

void PatternWindow::setWindowState(TWindowState value) {
    m_windowState = value;
}

void PatternWindow::followFullScreen() {
    if (m_session.value(PatternSession::FullScreen)) {
        setBorderStyle(bsNone);
        setWindowState(wsMaximized);
    } else {
        setBorderStyle(bsSizeable);
    }
}

void PatternWindow::showModal() {
    setWindowModality(Qt::ApplicationModal);
    // The pattern goes on the screen that shows the screen source (the panel: a user who
    // moved it to a projector gets the pattern there).
    QScreen* shownOn = m_screenSource && m_screenSource->screen()
                           ? m_screenSource->screen()
                           : QGuiApplication::primaryScreen();
    if (shownOn && screen() != shownOn && !isVisible()) setScreen(shownOn);
    const QRect whole = shownOn ? shownOn->geometry() : picture().rect();
    const QRect restored = kRestoredBounds.translated(whole.topLeft());
    // A borderless maximised window would leave the desktop's panels in view: without a border
    // the window takes the whole screen. Its bounds are the screen's too, for a display that
    // has no window manager to carry out the full-screen state.
    if (m_windowState == wsMaximized && m_borderStyle == bsNone) {
        setGeometry(whole);
        showFullScreen();
    } else {
        if (geometry() == whole || !whole.intersects(geometry())) setGeometry(restored);
        if (m_windowState == wsMaximized)
            showMaximized();
        else
            showNormal();
    }
    keepAbove();
    // A window manager that had not yet taken the window when it was shown (a busy machine)
    // drops that request as well: it is made once more when the window is first painted, by
    // which time the window manager has mapped it.
    m_keepAboveOnPaint = true;
    runModal();
}

// Some window managers (xfwm4) keep windows that are "always on top" above a full-screen one
// unless it is on top as well, and drop the request made before the window was shown: it is
// made again once the window is up. Where the window system keeps no such state (Wayland), a
// full-screen window is above all others anyway.
void PatternWindow::keepAbove() {
    QWindow* window = windowHandle();
    if (!window || OnWayland() || !(windowFlags() & Qt::WindowStaysOnTopHint)) return;
    window->setFlag(Qt::WindowStaysOnTopHint, false);
    window->setFlag(Qt::WindowStaysOnTopHint, true);
}

void PatternWindow::runModal() {
    BringForward(this);
    QEventLoop loop;
    m_modalLoop = &loop;
    if (isVisible()) loop.exec(QEventLoop::DialogExec);
    m_modalLoop = nullptr;
}

void PatternWindow::onShow() {
    setCursor(Qt::BlankCursor);
}

namespace {

// Formats whose pixels are the picture's own bytes when the picture is opaque (RGB32 keeps
// 0xff in the alpha byte, so its pixels are also opaque ARGB32, premultiplied or not).
bool SameOpaquePixels(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

QImage* PatternWindow::storeImage() {
    QBackingStore* store = backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || parentWidget()) return nullptr;
    auto* image = static_cast<QImage*>(device);
    // A shared image would be copied by the first write, and the copy is not what is shown.
    if (!image->isDetached() || image->devicePixelRatio() != 1 ||
        !SameOpaquePixels(image->format()) || picture().format() != QImage::Format_RGB32)
        return nullptr;
    return image;
}

void PatternWindow::paintPicture(const QRegion& region) {
    paintPicture(region.begin(), static_cast<int>(region.end() - region.begin()));
}

QPaintEngine* PatternWindow::paintEngine() const {
    return m_onScreen ? nullptr : QWidget::paintEngine();
}

void PatternWindow::putPicture(const QRect* rects, int count) {
    SharedPicture& shared = *m_session.sharedPicture();
    const WId window = winId();
    shared.put(window, rects, count);
    const QRect whole = picture().rect();
    for (int i = 0; i < count; ++i) {
        // A window larger than the screen shows black beyond the picture.
        if (whole.contains(rects[i])) continue;
        const QRegion beyond = QRegion(rects[i]) - whole;
        shared.fillBlack(window, beyond.begin(), static_cast<int>(beyond.end() - beyond.begin()));
    }
}

void PatternWindow::paintPicture(const QRect* rects, int count) {
    if (m_onScreen) return putPicture(rects, count);
    const QRect whole = picture().rect();
    // Where the window's backing store is an image of the picture's pixels at one device pixel
    // a point (the raster window systems), the rows go straight into it: the window's painter
    // clips each copy to the paint's whole region, and a clip of many rectangles sends the
    // copy through the painter's general blending and thread pool instead of plain copies.
    if (QImage* store = storeImage()) {
        const QRect storeRect = store->rect();
        uchar* bits = store->bits();
        const qsizetype storeLine = store->bytesPerLine();
        const uchar* from = picture().constBits();
        const qsizetype fromLine = picture().bytesPerLine();
        bool beyond = false;
        for (int i = 0; i < count; ++i) {
            const QRect inside = rects[i] & whole & storeRect;
            beyond = beyond || (rects[i] & storeRect) != inside;
            if (inside.isEmpty()) continue;
            const size_t bytes = static_cast<size_t>(inside.width()) * 4;
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                std::memcpy(bits + y * storeLine + inside.left() * 4,
                            from + y * fromLine + inside.left() * 4, bytes);
        }
        if (!beyond) return;
    }
    QPainter painter(this);
    for (int i = 0; i < count; ++i) {
        const QRect inside = rects[i] & whole;
        if (!inside.isEmpty()) painter.drawImage(inside.topLeft(), picture(), inside);
        // A window larger than the screen shows black beyond the picture.
        if (inside != rects[i]) {
            const QRegion beyond = QRegion(rects[i]) - whole;
            for (const QRect& r : beyond) painter.fillRect(r, Qt::black);
        }
    }
}

void PatternWindow::onClose() {
    m_session.endSession();
}

void PatternWindow::showChanges() {
    if (!isVisible()) return;
    // The tiles the engine's figures erased and drew, cut to the window.
    const int taken = m_session.Engine.TakeChangedArea(m_changedRects.data(), kChangedRectsMax);
    const QRect window = rect();
    int kept = 0;
    QRect bounds;
    for (int i = 0; i < taken; ++i) {
        const QRect r = m_changedRects[i] & window;
        if (r.isEmpty()) continue;
        m_changedRects[kept++] = r;
        bounds |= r;
    }
    if (kept == 0) return;
    if (m_onScreen) return putPicture(m_changedRects.data(), kept);
    m_changedCount = kept;
    m_changedBounds = bounds;
    repaint(bounds);
    m_changedCount = 0;
}

int PatternWindow::mainKeyboardKey(const QKeyEvent& e) {
    const int key = e.key();
    const bool digit = key >= Qt::Key_0 && key <= Qt::Key_9;
    if (e.modifiers() & Qt::KeypadModifier) return digit ? 0 : key;
    if (digit) return key;
    const quint32 code = e.nativeScanCode();
    if (code >= kDigitRowFirstCode && code <= kDigitRowLastCode)
        return code == kDigitRowLastCode ? Qt::Key_0
                                         : Qt::Key_1 + static_cast<int>(code - kDigitRowFirstCode);
    return key;
}

void PatternWindow::onKeyDown(int key, Qt::KeyboardModifiers) {
    switch (key) {
    case Qt::Key_Escape:
        m_session.Engine.Running = false;
        close();
        return;
    case Qt::Key_Space:
        m_session.nextPatternNow();
        return;
    case Qt::Key_Up:
        m_session.stepSensitivity(+1);
        return;
    case Qt::Key_Down:
        m_session.stepSensitivity(-1);
        return;
    case Qt::Key_Right:
        m_session.stepLevel(+1);
        return;
    case Qt::Key_Left:
        m_session.stepLevel(-1);
        return;
    default:
        break;
    }
    if (key >= Qt::Key_1 && key <= Qt::Key_6) {
        m_session.selectFigure(key - Qt::Key_1);
    } else if (key >= Qt::Key_F1 && key <= Qt::Key_F10) {
        m_session.selectSymmetry(key - Qt::Key_F1 + 1);
        m_session.clearTrail();
    }
}

void PatternWindow::paintEvent(QPaintEvent* e) {
    if (m_keepAboveOnPaint) {
        m_keepAboveOnPaint = false;
        QMetaObject::invokeMethod(this, &PatternWindow::keepAbove, Qt::QueuedConnection);
    }
    // The paint of a frame's bounds copies just its tiles; any other paint (an exposure, or a
    // frame's paint joined with one) copies all it is asked for.
    if (m_changedCount > 0 && e->rect() == m_changedBounds && e->region().rectCount() == 1)
        paintPicture(m_changedRects.data(), m_changedCount);
    else
        paintPicture(e->region());
}

void PatternWindow::showEvent(QShowEvent* e) {
    // A window the picture's pixels do not suit (another depth or pixel layout than the
    // display's own, or more than one device pixel a point) is painted the usual way.
    if (m_onScreen && (devicePixelRatio() != 1 || !m_session.sharedPicture()->suits(winId()))) {
        m_onScreen = false;
        setAttribute(Qt::WA_PaintOnScreen, false);
    }
    QWidget::showEvent(e);
    if (!e->spontaneous()) onShow();
}

void PatternWindow::closeEvent(QCloseEvent* e) {
    // Only a shown window has a session to end.
    if (isVisible()) onClose();
    e->accept();
    if (m_modalLoop) m_modalLoop->quit();
}

void PatternWindow::keyPressEvent(QKeyEvent* e) {
    onKeyDown(mainKeyboardKey(*e), e->modifiers());
    // A key may have changed the picture (a cleared trail) between frames.
    showChanges();
}
