/*
 * Runs a libpulse context on its own threaded main loop and turns its state changes into two
 * callbacks. Begin connects first and starts the thread last, so it needs no lock; from then on
 * ContextStateChanged runs on that thread and calls ready_ or failed_. The owner puts its own
 * libpulse calls between Lock and Unlock.
 */
#include "platform/PulseSession.h"

#include <pulse/pulseaudio.h>

PulseSession::PulseSession(std::function<void()> ready, std::function<void(int)> failed)
    : ready_(std::move(ready)), failed_(std::move(failed)) {}

PulseSession::~PulseSession() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    if (context_) {
        // Disconnecting moves the context to the terminated state, which would call failed_ on an
        // owner being destroyed, so the callback goes first.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    // Stopping joins the loop's thread, which needs the lock to finish, so the lock is released
    // before it.
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

int PulseSession::Begin(const char* clientName) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return PA_ERR_INTERNAL;
    pa_threaded_mainloop_set_name(loop_, "lumitone-pulse");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), clientName);
    if (!context_) return PA_ERR_INTERNAL;
    pa_context_set_state_callback(context_, &PulseSession::ContextStateChanged, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        return Errno(PA_ERR_CONNECTIONREFUSED);
    }
    if (pa_threaded_mainloop_start(loop_) < 0) return PA_ERR_INTERNAL;
    return 0;
}

void PulseSession::Lock() {
    pa_threaded_mainloop_lock(loop_);
}
void PulseSession::Unlock() {
    pa_threaded_mainloop_unlock(loop_);
}

int PulseSession::Errno(int fallback) const {
    const int e = context_ ? pa_context_errno(context_) : 0;
    return e ? e : fallback;
}

void PulseSession::ContextStateChanged(pa_context* c, void* userdata) {
    auto* self = static_cast<PulseSession*>(userdata);
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
        if (self->ready_) self->ready_();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        if (!self->over_ && self->failed_) {
            // Set before the call, so a state change raised inside failed_ cannot call it again.
            self->over_ = true;
            self->failed_(self->Errno(PA_ERR_CONNECTIONTERMINATED));
        }
        break;
    default:
        break;
    }
}
