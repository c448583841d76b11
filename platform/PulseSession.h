// One connection to the sound server for one recording stream: a libpulse threaded main loop
// and its context, connected without waiting. Begin returns at once; ready runs on the loop's
// thread (with the loop locked) once the server has answered, failed once if the connection
// fails before or after that. Nothing here ever waits on the server, so a server that stops
// answering cannot hang the caller. The owner calls Begin, Lock and Unlock from one thread.
#pragma once

#include <functional>

struct pa_threaded_mainloop;
struct pa_context;

class PulseSession {
public:
    PulseSession(std::function<void()> ready, std::function<void(int error)> failed);
    ~PulseSession();
    PulseSession(const PulseSession&) = delete;
    PulseSession& operator=(const PulseSession&) = delete;

    // Starts connecting to the default server; 0, or a libpulse error code when that is known
    // at once (no server socket, for instance).
    int Begin(const char* clientName);

    void Lock();
    void Unlock();
    // The context's last error, or fallback when it has none.
    int Errno(int fallback) const;

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }

private:
    static void ContextStateChanged(pa_context* c, void* userdata);

    std::function<void()> ready_;
    std::function<void(int)> failed_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool over_ = false; // failed was called
};
