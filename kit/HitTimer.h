// The fade timer the button layers share (one for the whole application, HitTimer()). It keeps
// the list of fading entries and their states, but owns none of them: a button leaves the list
// when it is destroyed. It knows its entries only as FadeTargets, which it tells how far each
// fade has come; what a step looks like is the entry's own business. User-interface thread only.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <vector>

// What the timer fades: told, on every tick of its fade, how many of the four steps toward
// the active level it stands at (0 = the inactive level, 4 = the active one).
class FadeTarget {
public:
    virtual void FadeTo(int Quarters) = 0;

protected:
    ~FadeTarget() = default;
};

// The one fade timer of all button layers: every 50 ms it moves each fading entry one step
// toward its target level and stops when no fade is left. FadeStep is the timer's handler;
// tests call it directly instead of waiting.
class THitTimer : public QObject {
    Q_OBJECT
public:
    static constexpr uint32_t kFadeUp = 0x10000000;

    THitTimer();
    ~THitTimer() override;

    int Interval() const { return FTimer.interval(); }
    bool Enabled() const { return FTimer.isActive(); }

    void FadeIn(FadeTarget* Button);
    void FadeOut(FadeTarget* Button);
    void CancelFade(FadeTarget* Button);
    void QueueFade(FadeTarget* Button, uint32_t NewState);
    void FadeStep();

    const std::vector<FadeTarget*>& FadeButtons() const { return FFadeButtons; }
    const std::vector<uint32_t>& FadeStates() const { return FFadeStates; }
    // The state of Button's fade, or -1 when it is not fading.
    int64_t StateOf(const FadeTarget* Button) const;

private:
    void SetEnabled(bool Value);
    // The timer's slot: FadeStep inside the Qt boundary.
    void Tick();

    QTimer FTimer;
    std::vector<FadeTarget*> FFadeButtons;
    std::vector<uint32_t> FFadeStates;
};

// The one HitTimer, made on first use; nullptr once the application has gone.
THitTimer* HitTimer();
