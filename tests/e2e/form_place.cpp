// e2e-form-place [--rect] FORM CONTROL: prints where CONTROL of the form file FORM lies, as
// the shell end-to-end tests click it ("x y", or "x y width height" with --rect, window
// coordinates at the design size). Exit status 1 when the form has no such control.
#include "tests/e2e/FormPlaces.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool rect = argc == 4 && std::strcmp(argv[1], "--rect") == 0;
    if (argc != 3 && !rect) {
        std::fputs("usage: e2e-form-place [--rect] FORM CONTROL\n", stderr);
        return 2;
    }
    const QString form = QString::fromLocal8Bit(argv[argc - 2]);
    const QString control = QString::fromLocal8Bit(argv[argc - 1]);
    const QRect r = e2e::ControlRect(form, control);
    if (r.isEmpty()) {
        std::fprintf(stderr, "e2e-form-place: no control %s in %s\n", argv[argc - 1],
                     argv[argc - 2]);
        return 1;
    }
    if (rect) {
        std::printf("%d %d %d %d\n", r.x(), r.y(), r.width(), r.height());
    } else {
        const QPoint p = e2e::ClickPlace(form, control);
        std::printf("%d %d\n", p.x(), p.y());
    }
    return 0;
}
