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
    std::atomic<bool> ending{false}; // the program ends before the steps are done
    std::promise<QList<QImage>> pictures;
};

// The loads under way, for waitForFonts (user-interface thread only).
std::shared_ptr<StartUpLoads::Steps>& StartUpLoads::current() {
    static std::shared_ptr<Steps> loads;
    return loads;
}

StartUpLoads::StartUpLoads() : m_steps(std::make_shared<Steps>()) {
    current() = m_steps;
    SetProgramIconPictures(m_steps->pictures.get_future().share());
    m_thread = std::jthread([steps = m_steps] {
        // The converter's modules are loaded by the C library once a process and kept for the
        // converters opened after: the session's first configuration name needs them.
        FromCp1251(ToCp1251(u"Основная"));
        // Fontconfig reads its configuration once a process, on the first thread that asks;
        // any thread may ask.
        FcInit();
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
    });
}

StartUpLoads::~StartUpLoads() {
    m_steps->ending = true;
    if (current() == m_steps) current().reset();
    // The thread is joined by its own destructor; pictures not decoded by then are never
    // asked for (the program is ending).
}

void StartUpLoads::waitForFonts() {
    if (const std::shared_ptr<Steps>& steps = current()) steps->fontsRead.wait();
}
