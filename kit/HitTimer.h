// The fade timer the button layers share (one for the whole application, HitTimer()). It keeps
// the list of fading buttons and their states, but owns none of them: a button leaves the list
// when it is destroyed. User-interface thread only.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <vector>

class TButtonLayer;

// The one fade timer of all button layers: every 50 ms it moves each fading button one step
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

    void FadeIn(TButtonLayer* Button);
    void FadeOut(TButtonLayer* Button);
    void CancelFade(TButtonLayer* Button);
    void QueueFade(TButtonLayer* Button, uint32_t NewState);
    void FadeStep();

    const std::vector<TButtonLayer*>& FadeButtons() const { return FFadeButtons; }
    const std::vector<uint32_t>& FadeStates() const { return FFadeStates; }
    // The state of Button's fade, or -1 when it is not fading.
    int64_t StateOf(const TButtonLayer* Button) const;

private:
    void SetEnabled(bool Value);
    // The timer's slot: FadeStep inside the Qt boundary.
    void Tick();

    QTimer FTimer;
    std::vector<TButtonLayer*> FFadeButtons;
    std::vector<uint32_t> FFadeStates;
};

// The one HitTimer, made on first use; nullptr once the application has gone.
THitTimer* HitTimer();
