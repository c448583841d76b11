// StartUpLoads: the parts of the program's start that need no window, done on a thread of their
// own while the user-interface thread claims the folder and builds the session and the panel,
// so that the panel is on the screen sooner. In turn: the code page converter of the
// configuration names, the font configuration, Qt's list of the fonts, and the program icon's
// pictures, which the first ProgramIcon() then takes instead of decoding them itself. The
// panel waits for the font configuration before its first text (waitForFonts); everything
// else would only be done again where it is needed.
//
// Made before the application object, with a thread that waits; the steps begin once the
// application object exists (WithApplication). Made and destroyed on the user-interface
// thread, which owns it. Ending the loads (destroying WithApplication, or StartUpLoads when
// the application object never came) waits for the thread; steps not begun by then are left
// out.
#pragma once

#include <QImage>
#include <QList>

#include <future>
#include <memory>
#include <thread>

class StartUpLoads {
public:
    StartUpLoads();
    ~StartUpLoads();
    StartUpLoads(const StartUpLoads&) = delete;
    StartUpLoads& operator=(const StartUpLoads&) = delete;

    // While one exists, the steps run; its destruction ends them, before the application
    // object goes. Made once, right after the application object.
    class WithApplication {
    public:
        explicit WithApplication(StartUpLoads& loads);
        ~WithApplication();
        WithApplication(const WithApplication&) = delete;
        WithApplication& operator=(const WithApplication&) = delete;

    private:
        StartUpLoads& m_loads;
    };

    // Returns once the font configuration is read, when a StartUpLoads is reading it (at once
    // otherwise). User-interface thread.
    static void waitForFonts();
    // The icon's pictures as the thread hands them over, which the first ProgramIcon() takes:
    // an error where the loads ended first.
    std::shared_future<QList<QImage>> pictures() const { return m_pictures; }

private:
    struct Steps;
    static std::shared_ptr<Steps>& current();
    void release();
    void end();
    std::shared_ptr<Steps> m_steps;
    std::shared_future<QList<QImage>> m_pictures;
    bool m_released = false; // the steps may run
    std::jthread m_thread;
};
