// One connection to the sound server: a libpulse threaded main loop and its context, with
// waits that give up after a deadline, so that a server that does not answer never hangs the
// caller. Used by the wave-input and mixer backends; the owner calls it from one thread, the
// callbacks run on the loop's thread with the loop locked.
#pragma once

#include <functional>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;

class PulseSession {
public:
    // lost is called on the loop's thread when an established connection fails.
    explicit PulseSession(std::function<void(int error)> lost = {});
    ~PulseSession();
    PulseSession(const PulseSession&) = delete;
    PulseSession& operator=(const PulseSession&) = delete;

    // Connects to the default server; 0 or a libpulse error code (PA_ERR_TIMEOUT when the
    // server does not answer within timeoutMs).
    int Connect(const char* clientName, int timeoutMs = 1000);
    bool Connected() const { return connected_; }

    void Lock();
    void Unlock();
    void Signal();
    // With the loop locked: waits until done() holds; 0, PA_ERR_TIMEOUT, or the context's
    // error when the connection fails meanwhile.
    int WaitLocked(const std::function<bool()>& done, int timeoutMs = 1000);
    // With the loop locked: waits for op to finish and unrefs it; 0 or an error code.
    int WaitOperation(pa_operation* op, int timeoutMs = 1000);
    // The context's last error, or fallback when it has none.
    int Errno(int fallback) const;

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }

private:
    static void ContextStateChanged(pa_context* c, void* userdata);

    std::function<void(int)> lost_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool connected_ = false;
    bool timedOut_ = false;
};
