/*
 * Steps a list of running fades on a 50 ms timer and tells each entry its new level. FadeIn and
 * FadeOut put an entry in the list through QueueFade and start the timer, FadeStep counts each
 * state down, and CancelFade drops the entry and stops the timer with the last one. FFadeButtons
 * and FFadeStates are parallel: the same index means the same fade.
 */
#include "kit/HitTimer.h"

#include "platform/CustomControl.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

// === THitTimer ===============================================================================

THitTimer::THitTimer() {
    FTimer.setInterval(50);
    connect(&FTimer, &QTimer::timeout, this, &THitTimer::Tick);
}

THitTimer::~THitTimer() {
    FTimer.stop();
}

void THitTimer::Tick() {
    CatchAtQtBoundary([this] { FadeStep(); });
}

void THitTimer::SetEnabled(bool Value) {
    // Starting a running QTimer would begin its interval anew, so new fades would delay the next
    // tick of the others.
    if (Value == FTimer.isActive()) return;
    if (Value)
        FTimer.start();
    else
        FTimer.stop();
}

void THitTimer::FadeIn(FadeTarget* Button) {
    QueueFade(Button, kFadeUp | 4);
    SetEnabled(true);
}

void THitTimer::FadeOut(FadeTarget* Button) {
    QueueFade(Button, 4);
    SetEnabled(true);
}

void THitTimer::CancelFade(FadeTarget* Button) {
    auto it = std::find(FFadeButtons.begin(), FFadeButtons.end(), Button);
    if (it != FFadeButtons.end()) {
        // The state goes first: its index comes from the iterator, which erasing from FFadeButtons
        // invalidates.
        FFadeStates.erase(FFadeStates.begin() + (it - FFadeButtons.begin()));
        FFadeButtons.erase(it);
    }
    SetEnabled(!FFadeButtons.empty());
}

void THitTimer::QueueFade(FadeTarget* Button, uint32_t NewState) {
    auto it = std::find(FFadeButtons.begin(), FFadeButtons.end(), Button);
    if (it == FFadeButtons.end()) {
        FFadeButtons.push_back(Button);
        FFadeStates.push_back(NewState);
        return;
    }
    uint32_t& old = FFadeStates[size_t(it - FFadeButtons.begin())];
    // A reversal goes on from the level reached: fading in with 3 steps left stands at level 1, so
    // fading out gets 4 - 3 = 1 step.
    if ((old & kFadeUp) == (NewState & kFadeUp))
        old = NewState;
    else
        old = (NewState & kFadeUp) + 4 - (old & ~kFadeUp);
}

int64_t THitTimer::StateOf(const FadeTarget* Button) const {
    auto it = std::find(FFadeButtons.begin(), FFadeButtons.end(), Button);
    return it == FFadeButtons.end() ? -1 : int64_t(FFadeStates[size_t(it - FFadeButtons.begin())]);
}

void THitTimer::FadeStep() {
    // From the last entry to the first; the entry being processed may be removed.
    for (size_t i = FFadeButtons.size(); i-- > 0;) {
        // FadeTo may have cancelled other entries and shortened the list.
        if (i >= FFadeButtons.size()) continue;
        FadeTarget* target = FFadeButtons[i];
        const uint32_t S = FFadeStates[i];
        int B = int16_t(uint16_t((S - 1) & 0xFFFF));
        FFadeStates[i] = (S & kFadeUp) + uint32_t(uint16_t(B));
        if (B < 0) B = 0;
        // The low bits count the steps left: fading in from 4 gives levels 1, 2, 3, 4, fading out
        // 3, 2, 1, 0.
        const int K = (S & kFadeUp) ? 4 - B : B;
        target->FadeTo(K);
        if (B == 0) CancelFade(target);
    }
}

THitTimer* HitTimer() {
    static QPointer<THitTimer> timer;
    static bool made = false;
    // made stays set after the application deletes the timer, so no second one is created.
    if (!made && qApp) {
        made = true;
        timer = new THitTimer;
        timer->setParent(qApp);
    }
    return timer.data();
}
