// Measures how long the control panel takes from process start to its first paint on an X
// display: starts the program itself (so the clock starts at the fork), waits until a top-level
// window named "Lumitone" is viewable, then until the pixel at X,Y of that window differs from
// the pixel at the background point BX,BY (the painted Start button against the window's
// colour). Prints "mapped MS painted MS" and leaves the program running; its pid is on the
// first line. Usage: panel_first_paint X Y BX BY PROGRAM
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A viewable window of that name at least minWidth wide (the program has hidden helper
// windows of the same name).
Window FindNamed(Display* d, Window w, const char* name, int minWidth) {
    char* title = nullptr;
    if (XFetchName(d, w, &title) && title) {
        const bool match = std::strcmp(title, name) == 0;
        XFree(title);
        XWindowAttributes a{};
        if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable &&
            a.width > minWidth)
            return w;
    }
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i)
            found = FindNamed(d, children[i], name, minWidth);
        if (children) XFree(children);
    }
    return found;
}

unsigned long Pixel(Display* d, Window w, int x, int y) {
    XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return p;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: panel_first_paint X Y BX BY PROGRAM\n");
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const int bx = std::atoi(argv[3]), by = std::atoi(argv[4]);
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 2;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // The program's output does not hold this tool's output open.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execv(argv[5], argv + 5);
        _exit(127);
    }
    std::printf("%d\n", pid);
    std::fflush(stdout);
    auto ms = [&] {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    double mapped = -1, painted = -1;
    while (ms() < 20000 && painted < 0) {
        const Window w = FindNamed(d, DefaultRootWindow(d), "Lumitone", std::max(x, bx));
        if (w) {
            if (mapped < 0) mapped = ms();
            if (Pixel(d, w, x, y) != Pixel(d, w, bx, by)) painted = ms();
        }
        if (painted < 0) usleep(500);
    }
    std::printf("mapped %.1f painted %.1f\n", mapped, painted);
    XCloseDisplay(d);
    return painted < 0 ? 1 : 0;
}
