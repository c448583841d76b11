// What the program asks of the window system where X11 and Wayland differ. On Wayland a program
// may neither place its own top-level windows nor take the focus for them (the compositor
// decides both); asking anyway only earns a warning on standard error. User-interface thread
// only.
#pragma once

class QWidget;

// Whether the program runs natively on Wayland.
bool OnWayland();

// Raises the window and gives it the focus where the window system lets a program do so.
void BringForward(QWidget* window);
