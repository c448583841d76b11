#include "app/StartUpLoads.h"

#include "app/ProgramIcon.h"

#include <QFontDatabase>
#include <fontconfig/fontconfig.h>

#include <future>
#include <latch>

struct StartUpLoads::Steps {
    std::latch fontsRead{1};
    std::promise<bool> go; // true: the application is made; false: the program ends
    std::promise<QList<QImage>> pictures;
};

StartUpLoads::StartUpLoads() : m_steps(std::make_shared<Steps>()) {
    m_thread = std::jthread([steps = m_steps] {
        // Fontconfig reads its configuration once a process, on the first thread that asks;
        // any thread may ask.
        FcInit();
        steps->fontsRead.count_down();
        if (!steps->go.get_future().get()) return;
        // Qt's list of the fonts, which the panel's first text would otherwise make; it is
        // shared by every thread and made under Qt's lock.
        QFontDatabase::families();
        try {
            steps->pictures.set_value(ProgramIconPictures());
        } catch (...) {
            steps->pictures.set_exception(std::current_exception());
        }
    });
}

StartUpLoads::~StartUpLoads() {
    if (!m_told) m_steps->go.set_value(false);
}

void StartUpLoads::applicationMade() {
    if (m_told) return;
    m_told = true;
    SetProgramIconPictures(m_steps->pictures.get_future().share());
    m_steps->go.set_value(true);
    m_steps->fontsRead.wait();
}
