#include "app/StartUpLoads.h"

#include "app/ProgramIcon.h"
#include "platform/Cp1251.h"

#include <QFontDatabase>
#include <fontconfig/fontconfig.h>

#include <atomic>
#include <future>
#include <latch>

struct StartUpLoads::Steps {
    std::latch fontsRead{1};
    std::latch applicationMade{1};   // or the loads end without it
    std::atomic<bool> ending{false}; // the program ends before the steps are done
    std::promise<QList<QImage>> pictures;
    bool picturesGiven = false; // by the thread; read once it is joined
};

// The loads under way, for waitForFonts (user-interface thread only).
std::shared_ptr<StartUpLoads::Steps>& StartUpLoads::current() {
    static std::shared_ptr<Steps> loads;
    return loads;
}

StartUpLoads::StartUpLoads()
    : m_steps(std::make_shared<Steps>()), m_pictures(m_steps->pictures.get_future().share()) {
    current() = m_steps;
    SetProgramIconPictures(m_pictures);
    // Made now and woken later: a thread made while the user-interface thread is busy starts on
    // that thread's processor and shares it with it for milliseconds, where a thread woken up
    // is given an idle one. Nothing is read before the application object exists, which sets
    // the process's locale (read by the font configuration's parser) and changes its
    // environment.
    m_thread = std::jthread([steps = m_steps] {
        steps->applicationMade.wait();
        if (!steps->ending) {
            // The converter's modules are loaded by the C library once a process and kept for
            // the converters opened after: the session's first configuration name needs them.
            FromCp1251(ToCp1251(u"Основная"));
            // Fontconfig reads its configuration once a process, on the first thread that
            // asks; any thread may ask.
            FcInit();
        }
        steps->fontsRead.count_down();
        if (steps->ending) return;
        // Qt's list of the fonts, which the panel's first text would otherwise make; it is
        // shared by every thread and made under Qt's lock.
        QFontDatabase::families();
        if (steps->ending) return;
        try {
            steps->pictures.set_value(ProgramIconPictures());
        } catch (...) {
            steps->pictures.set_exception(std::current_exception());
        }
        steps->picturesGiven = true;
    });
}

StartUpLoads::~StartUpLoads() {
    end();
}

void StartUpLoads::release() {
    if (m_released) return;
    m_released = true;
    m_steps->applicationMade.count_down();
}

void StartUpLoads::end() {
    m_steps->ending = true;
    release();
    if (m_thread.joinable()) m_thread.join();
    // A ProgramIcon() asked after the end decodes the pictures itself.
    if (!m_steps->picturesGiven) {
        m_steps->picturesGiven = true;
        m_steps->pictures.set_exception(
            std::make_exception_ptr(std::future_error(std::future_errc::broken_promise)));
    }
    if (current() == m_steps) current().reset();
}

StartUpLoads::WithApplication::WithApplication(StartUpLoads& loads) : m_loads(loads) {
    m_loads.release();
}

StartUpLoads::WithApplication::~WithApplication() {
    m_loads.end();
}

void StartUpLoads::waitForFonts() {
    if (const std::shared_ptr<Steps>& steps = current()) steps->fontsRead.wait();
}
