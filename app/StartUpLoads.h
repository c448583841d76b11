// StartUpLoads: the parts of the program's start that need no window, done on a thread of their
// own while the user-interface thread connects to the display and builds the control panel, so
// that the panel is on the screen sooner. It reads the font configuration (the panel's first
// text would otherwise read it) and, once the application object is made, decodes the program
// icon's pictures, which the first ProgramIcon() then takes instead of decoding them itself.
// It owns the thread and joins it when destroyed. Made, told and destroyed on the
// user-interface thread.
#pragma once

#include <memory>
#include <thread>

class StartUpLoads {
public:
    // Starts the thread: the font configuration is read at once.
    StartUpLoads();
    // Waits for the thread; a program that ends before applicationMade decodes no pictures.
    ~StartUpLoads();
    StartUpLoads(const StartUpLoads&) = delete;
    StartUpLoads& operator=(const StartUpLoads&) = delete;

    // The application object is made: the icon's pictures are decoded next. Returns once the
    // font configuration is read, so that the panel's first text does not read it again.
    void applicationMade();

private:
    struct Steps;
    std::shared_ptr<Steps> m_steps;
    bool m_told = false;
    std::jthread m_thread;
};
