#include "platform/SharedPicture.h"

#include <QGuiApplication>

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The most puts written as one block; a call with more goes through the library request by
// request.
constexpr size_t kPutsAtOnce = 2048;

// A reply of the server, freed as libxcb asks.
template <typename Reply> struct Freed {
    Reply* reply;
    ~Freed() { std::free(reply); }
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

// The pixel layout of the picture (Format_RGB32): 0xffRRGGBB in a little-endian 32-bit word.
bool VisualOfThePicture(const xcb_visualtype_t& v) {
    return v._class == XCB_VISUAL_CLASS_TRUE_COLOR && v.red_mask == 0xff0000 &&
           v.green_mask == 0xff00 && v.blue_mask == 0xff;
}

// Whether the server keeps depth-24 pixels in 32-bit little-endian words, as the picture.
bool DepthOfThePicture(const xcb_setup_t* setup) {
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == 24) return f.data->bits_per_pixel == 32;
    return false;
}

const xcb_visualtype_t* FindVisual(const xcb_setup_t* setup, xcb_visualid_t id, uint8_t* depth) {
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == id) {
                    *depth = d.data->depth;
                    return v.data;
                }
    return nullptr;
}

} // namespace

struct SharedPicture::Connection {
    // The application's connection, and the one the picture is shown through: a connection of
    // our own to the same server where one could be made, else the application's.
    xcb_connection_t* app = nullptr;
    xcb_connection_t* c = nullptr;
    bool own = false;
    // The picture's memory, until the server has it.
    int fd = -1;
    xcb_shm_seg_t segment = 0;
    void* memory = MAP_FAILED;
    size_t bytes = 0;
    QSize size;
    xcb_gcontext_t gc = 0;
    WId gcWindow = 0;
    WId checkedWindow = 0;
    bool windowSuits = false;
    // The reply that tells the server has read every put before it.
    xcb_get_input_focus_cookie_t pending{};
    bool waiting = false;
    // On our own connection a frame's puts are written as one block (made once, at the
    // attachment): the library's own buffer holds 409 of them, and a frame of the heaviest
    // patterns sends about 480, each also looked up in the library's extension table.
    std::vector<xcb_shm_put_image_request_t> puts;
    uint8_t shmOpcode = 0;

    ~Connection() {
        if (own) {
            // The server lets go of the segment and the context with the connection.
            xcb_disconnect(c);
        } else if (c && QGuiApplication::instance()) {
            // Without the application its connection is gone, and the server has let go of
            // everything with it.
            if (waiting) std::free(xcb_get_input_focus_reply(c, pending, nullptr));
            if (gc) xcb_free_gc(c, gc);
            if (segment) xcb_shm_detach(c, segment);
            xcb_flush(c);
        }
        if (fd >= 0) close(fd);
        if (memory != MAP_FAILED) munmap(memory, bytes);
    }

    // Gives the server the picture's memory for window, on the connection it is shown through.
    bool attach(xcb_window_t window);
    bool attachOn(xcb_connection_t* connection);
    bool sameWindow(xcb_connection_t* other, xcb_window_t window);
};

// Whether window has the same place and size on the other connection as on the application's:
// the other connection reaches the same server.
bool SharedPicture::Connection::sameWindow(xcb_connection_t* other, xcb_window_t window) {
    Freed<xcb_get_geometry_reply_t> ours{
        xcb_get_geometry_reply(other, xcb_get_geometry(other, window), nullptr)};
    Freed<xcb_get_geometry_reply_t> apps{
        xcb_get_geometry_reply(app, xcb_get_geometry(app, window), nullptr)};
    return ours && apps && ours->root == apps->root && ours->x == apps->x && ours->y == apps->y &&
           ours->width == apps->width && ours->height == apps->height && ours->depth == apps->depth;
}

bool SharedPicture::Connection::attachOn(xcb_connection_t* connection) {
    c = connection;
    // The server only reads the picture. The request takes the descriptor and closes it.
    const int given = dup(fd);
    if (given < 0) return false;
    const xcb_shm_seg_t id = xcb_generate_id(c);
    if (xcb_generic_error_t* error =
            xcb_request_check(c, xcb_shm_attach_fd_checked(c, id, given, 1))) {
        std::free(error);
        return false;
    }
    if (xcb_connection_has_error(c)) return false;
    segment = id;
    return true;
}

// The puts go on a connection of our own where the server takes one: the answers that say the
// server has read them then wait in that connection until the session takes them, where on the
// application's connection the window system's reader thread would wake for every one of them,
// 30 times a second. Qt's requests and ours need no common order: the window exists before it
// is shown, and what a put meets outside the window's size at the time comes again with the
// exposure that follows.
bool SharedPicture::Connection::attach(xcb_window_t window) {
    if (c) return segment != 0;
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    const xcb_query_extension_reply_t* ext =
        xcb_connection_has_error(other) ? nullptr : xcb_get_extension_data(other, &xcb_shm_id);
    // The display named at the program's start may be another than the environment's. A server
    // that refuses the memory on our connection would refuse it on the application's as well
    // (and a failed attempt may end the connection that made it).
    if (ext && ext->present && sameWindow(other, window)) {
        own = true;
        shmOpcode = ext->major_opcode;
        puts.resize(kPutsAtOnce);
        return attachOn(other);
    }
    xcb_disconnect(other);
    return attachOn(app);
}

std::unique_ptr<SharedPicture> SharedPicture::Create(QSize size) {
    auto* app = qGuiApp;
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || size.isEmpty() || size.width() > 0xffff || size.height() > 0xffff) return nullptr;
    // Passing memory to the server needs the extension's version 1.2 and a server on this
    // machine (a remote one refuses the attachment, when a window first shows the picture).
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
    if (!ext || !ext->present) return nullptr;
    Freed<xcb_shm_query_version_reply_t> version{
        xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr)};
    if (!version || version->major_version < 1 ||
        (version->major_version == 1 && version->minor_version < 2))
        return nullptr;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    uint8_t depth = 0;
    const xcb_visualtype_t* visual =
        screen ? FindVisual(setup, screen->root_visual, &depth) : nullptr;
    if (!visual || depth != 24 || !VisualOfThePicture(*visual) || !DepthOfThePicture(setup))
        return nullptr;

    auto x = std::make_unique<Connection>();
    x->app = c;
    x->size = size;
    x->bytes = static_cast<size_t>(size.width()) * 4 * static_cast<size_t>(size.height());
    x->fd = memfd_create("lumitone-picture", MFD_CLOEXEC);
    if (x->fd < 0) return nullptr;
    if (ftruncate(x->fd, static_cast<off_t>(x->bytes)) != 0) return nullptr;
    x->memory = mmap(nullptr, x->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, x->fd, 0);
    if (x->memory == MAP_FAILED) return nullptr;
    // The server is given the memory when a window first shows it (suits).
    return std::unique_ptr<SharedPicture>(new SharedPicture(std::move(x)));
}

SharedPicture::SharedPicture(std::unique_ptr<Connection> connection) : m_x(std::move(connection)) {
    image().fill(Qt::black);
}

QImage SharedPicture::image() const {
    return QImage(static_cast<uchar*>(m_x->memory), m_x->size.width(), m_x->size.height(),
                  static_cast<qsizetype>(m_x->size.width()) * 4, QImage::Format_RGB32);
}

SharedPicture::~SharedPicture() = default;

bool SharedPicture::ownConnection() const {
    return m_x->own;
}

bool SharedPicture::suits(WId window) {
    if (window == 0) return false;
    if (window == m_x->checkedWindow) return m_x->windowSuits;
    const auto id = static_cast<xcb_window_t>(window);
    bool fits = m_x->attach(id);
    if (fits) {
        xcb_connection_t* c = m_x->c;
        Freed<xcb_get_window_attributes_reply_t> attributes{
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr)};
        Freed<xcb_get_geometry_reply_t> geometry{
            xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr)};
        fits = false;
        if (attributes && geometry && geometry->depth == 24) {
            uint8_t depth = 0;
            const xcb_visualtype_t* v = FindVisual(xcb_get_setup(c), attributes->visual, &depth);
            fits = v && depth == 24 && VisualOfThePicture(*v);
        }
    }
    m_x->checkedWindow = window;
    m_x->windowSuits = fits;
    return fits;
}

uint32_t SharedPicture::contextFor(WId window) {
    xcb_connection_t* c = m_x->c;
    if (m_x->gc && m_x->gcWindow == window) return m_x->gc;
    if (m_x->gc) xcb_free_gc(c, m_x->gc);
    m_x->gc = xcb_generate_id(c);
    m_x->gcWindow = window;
    // Black for the fills; no exposure events for what the copies cannot reach.
    const uint32_t values[] = {0, 0};
    xcb_create_gc(c, m_x->gc, static_cast<xcb_window_t>(window),
                  XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
    return m_x->gc;
}

void SharedPicture::put(WId window, const QRect* rects, int count) {
    if (!m_x->segment) return; // no window has taken the picture
    if (m_x->own && static_cast<size_t>(count) <= m_x->puts.size())
        return putAtOnce(window, rects, count);
    xcb_connection_t* c = m_x->c;
    const xcb_gcontext_t gc = contextFor(window);
    const QRect whole(QPoint(0, 0), m_x->size);
    bool sent = false;
    for (int i = 0; i < count; ++i) {
        const QRect r = rects[i] & whole;
        if (r.isEmpty()) continue;
        xcb_shm_put_image(
            c, static_cast<xcb_window_t>(window), gc, static_cast<uint16_t>(whole.width()),
            static_cast<uint16_t>(whole.height()), static_cast<uint16_t>(r.x()),
            static_cast<uint16_t>(r.y()), static_cast<uint16_t>(r.width()),
            static_cast<uint16_t>(r.height()), static_cast<int16_t>(r.x()),
            static_cast<int16_t>(r.y()), 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, m_x->segment, 0);
        sent = true;
    }
    if (!sent) return;
    // The answer to the request after the copies says they are done; it is taken before the
    // picture changes again. One is enough for all copies sent before it.
    if (m_x->waiting) xcb_discard_reply(c, m_x->pending.sequence);
    m_x->pending = xcb_get_input_focus(c);
    m_x->waiting = true;
    xcb_flush(c);
}

// The same requests, written by us in one block between two requests for the input focus: the
// library asks that the first request written past it has a reply (so that it follows the
// sequence numbers), and the last one's reply says the puts are done.
void SharedPicture::putAtOnce(WId window, const QRect* rects, int count) {
    xcb_connection_t* c = m_x->c;
    const xcb_gcontext_t gc = contextFor(window);
    const QRect whole(QPoint(0, 0), m_x->size);
    size_t n = 0;
    for (int i = 0; i < count; ++i) {
        const QRect r = rects[i] & whole;
        if (r.isEmpty()) continue;
        xcb_shm_put_image_request_t& q = m_x->puts[n++];
        q.major_opcode = m_x->shmOpcode;
        q.minor_opcode = XCB_SHM_PUT_IMAGE;
        q.length = sizeof q / 4;
        q.drawable = static_cast<xcb_window_t>(window);
        q.gc = gc;
        q.total_width = static_cast<uint16_t>(whole.width());
        q.total_height = static_cast<uint16_t>(whole.height());
        q.src_x = static_cast<uint16_t>(r.x());
        q.src_y = static_cast<uint16_t>(r.y());
        q.src_width = static_cast<uint16_t>(r.width());
        q.src_height = static_cast<uint16_t>(r.height());
        q.dst_x = static_cast<int16_t>(r.x());
        q.dst_y = static_cast<int16_t>(r.y());
        q.depth = 24;
        q.format = XCB_IMAGE_FORMAT_Z_PIXMAP;
        q.send_event = 0;
        q.pad0 = 0;
        q.shmseg = m_x->segment;
        q.offset = 0;
    }
    if (n == 0) return;
    uint64_t sent = 0;
    // Nothing to give back when the library wants the socket again: every block is written
    // whole before this returns.
    if (!xcb_take_socket(
            c, [](void*) {}, nullptr, 0, &sent))
        return;
    static_assert(sizeof(xcb_shm_put_image_request_t) == 40);
    xcb_get_input_focus_request_t focus{};
    focus.major_opcode = XCB_GET_INPUT_FOCUS;
    focus.length = 1;
    iovec blocks[] = {{&focus, sizeof focus},
                      {m_x->puts.data(), n * sizeof(xcb_shm_put_image_request_t)},
                      {&focus, sizeof focus}};
    if (!xcb_writev(c, blocks, 3, n + 2)) return; // the connection is lost
    xcb_discard_reply64(c, sent + 1);
    if (m_x->waiting) xcb_discard_reply(c, m_x->pending.sequence);
    m_x->pending.sequence = static_cast<unsigned int>(sent + n + 2);
    m_x->waiting = true;
}

void SharedPicture::fillBlack(WId window, const QRect* rects, int count) {
    if (!m_x->segment) return;
    xcb_connection_t* c = m_x->c;
    const xcb_gcontext_t gc = contextFor(window);
    for (int i = 0; i < count; ++i) {
        const QRect& r = rects[i];
        if (r.isEmpty()) continue;
        const xcb_rectangle_t box{static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                                  static_cast<uint16_t>(r.width()),
                                  static_cast<uint16_t>(r.height())};
        xcb_poly_fill_rectangle(c, static_cast<xcb_window_t>(window), gc, 1, &box);
    }
    xcb_flush(c);
}

void SharedPicture::waitUntilRead() {
    if (!m_x->waiting) return;
    m_x->waiting = false;
    std::free(xcb_get_input_focus_reply(m_x->c, m_x->pending, nullptr));
    // Our own connection selects no events; what may come is an error of a put (a window gone
    // meanwhile), kept by the library until it is taken.
    if (m_x->own)
        while (xcb_generic_event_t* e = xcb_poll_for_queued_event(m_x->c)) std::free(e);
}
