// SharedPicture: a picture whose pixels lie in memory the X server shares with the program
// (its shared-memory extension), so that a window shows a part of it with one small request
// and no copy: the server reads the rectangles straight from the picture. It owns the memory,
// its attachment to the server and a graphics context for the window it shows in.
//
// Create gives nothing where there is no such server: Wayland, the offscreen platform, a
// display on another machine, a server without the extension or whose screen does not keep
// pixels as the picture does (24 bits of colour in 32-bit words, red in the high byte). The
// caller then keeps a picture of its own and shows it the usual way.
//
// The server reads what was put after put() has returned, at its own pace: the pixels put
// must not change until waitUntilRead() has returned. That costs nothing when the server has
// long answered (one reply of the display's connection, already read); it waits for the
// server only when it is late.
//
// The server is given the memory when a window first asks suits(). The requests go on a
// connection to the display of the picture's own (the application's when none can be made), so
// that the server's answers wake no other thread: they wait until waitUntilRead takes them.
//
// User-interface thread only.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <qwindowdefs.h>

#include <cstdint>
#include <memory>

class SharedPicture {
public:
    static std::unique_ptr<SharedPicture> Create(QSize size);
    ~SharedPicture();
    SharedPicture(const SharedPicture&) = delete;
    SharedPicture& operator=(const SharedPicture&) = delete;

    // A picture over the shared memory (Format_RGB32, black at first) that does not own it and
    // must not outlive this object. Keep one: pictures made by separate calls share the pixels
    // without knowing it, and a shallow copy of one is copied away from the memory by the
    // first change.
    QImage image() const;

    // Whether window (a native window of the application's display) takes the picture's pixels
    // as they are. Asks the server (a round trip) the first time for each window.
    bool suits(WId window);
    // Shows rects[0..count) of the picture in window at the same places; parts beyond the
    // picture are left out. Sends the requests at once and does not wait.
    void put(WId window, const QRect* rects, int count);
    // Fills rects[0..count) of window with black.
    void fillBlack(WId window, const QRect* rects, int count);
    // Returns once the server has read everything put so far.
    void waitUntilRead();
    // Whether the requests go on a connection of the picture's own (after the first suits()).
    bool ownConnection() const;

private:
    struct Connection;
    explicit SharedPicture(std::unique_ptr<Connection> connection);
    // The graphics context for window, made for it when it is a new one.
    uint32_t contextFor(WId window);
    void putAtOnce(WId window, const QRect* rects, int count);

    std::unique_ptr<Connection> m_x;
};
