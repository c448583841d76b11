// StartUpLoads: the parts of the program's start that need no window, done on a thread of their
// own while the user-interface thread claims the folder and builds the session and the panel,
// so that the panel is on the screen sooner. In turn: the code page converter of the
// configuration names, the font configuration, Qt's list of the fonts, and the program icon's
// pictures, which the first ProgramIcon() then takes instead of decoding them itself. The
// panel waits for the font configuration before its first text (waitForFonts); everything
// else would only be done again where it is needed. Made after the application object, on the
// user-interface thread, which owns it; destroying it waits for the thread (steps not begun by
// then are left out).
#pragma once

#include <memory>
#include <thread>

class StartUpLoads {
public:
    StartUpLoads();
    ~StartUpLoads();
    StartUpLoads(const StartUpLoads&) = delete;
    StartUpLoads& operator=(const StartUpLoads&) = delete;

    // Returns once the font configuration is read, when a StartUpLoads is reading it (at once
    // otherwise). User-interface thread.
    static void waitForFonts();

private:
    struct Steps;
    static std::shared_ptr<Steps>& current();
    std::shared_ptr<Steps> m_steps;
    std::jthread m_thread;
};
