#include "platform/PulseSession.h"

#include <pulse/pulseaudio.h>

PulseSession::PulseSession(std::function<void(int)> lost) : lost_(std::move(lost)) {}

PulseSession::~PulseSession() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

int PulseSession::Connect(const char* clientName, int timeoutMs) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return PA_ERR_INTERNAL;
    pa_threaded_mainloop_set_name(loop_, "lumitone-pulse");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), clientName);
    if (!context_) return PA_ERR_INTERNAL;
    pa_context_set_state_callback(context_, &PulseSession::ContextStateChanged, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return Errno(PA_ERR_CONNECTIONREFUSED);
    if (pa_threaded_mainloop_start(loop_) < 0) return PA_ERR_INTERNAL;
    Lock();
    int error = WaitLocked(
        [this] {
            const pa_context_state_t s = pa_context_get_state(context_);
            return s == PA_CONTEXT_READY || s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED;
        },
        timeoutMs);
    if (!error && pa_context_get_state(context_) != PA_CONTEXT_READY)
        error = Errno(PA_ERR_CONNECTIONREFUSED);
    connected_ = error == 0;
    Unlock();
    return error;
}

void PulseSession::Lock() {
    pa_threaded_mainloop_lock(loop_);
}
void PulseSession::Unlock() {
    pa_threaded_mainloop_unlock(loop_);
}
void PulseSession::Signal() {
    pa_threaded_mainloop_signal(loop_, 0);
}

int PulseSession::Errno(int fallback) const {
    const int e = context_ ? pa_context_errno(context_) : 0;
    return e ? e : fallback;
}

int PulseSession::WaitLocked(const std::function<bool()>& done, int timeoutMs) {
    timedOut_ = false;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(timeoutMs) * PA_USEC_PER_MSEC);
    pa_time_event* timer = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            auto* self = static_cast<PulseSession*>(userdata);
            self->timedOut_ = true;
            self->Signal();
        },
        this);
    int error = 0;
    while (!done()) {
        if (timedOut_) {
            error = PA_ERR_TIMEOUT;
            break;
        }
        const pa_context_state_t s = pa_context_get_state(context_);
        if (connected_ && (s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED)) {
            error = Errno(PA_ERR_CONNECTIONTERMINATED);
            break;
        }
        pa_threaded_mainloop_wait(loop_);
    }
    api->time_free(timer);
    return error;
}

int PulseSession::WaitOperation(pa_operation* op, int timeoutMs) {
    if (!op) return Errno(PA_ERR_INTERNAL);
    pa_operation_set_state_callback(
        op, [](pa_operation*, void* userdata) { static_cast<PulseSession*>(userdata)->Signal(); },
        this);
    const int error =
        WaitLocked([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, timeoutMs);
    if (error) pa_operation_cancel(op);
    pa_operation_set_state_callback(op, nullptr, nullptr);
    pa_operation_unref(op);
    return error;
}

void PulseSession::ContextStateChanged(pa_context* c, void* userdata) {
    auto* self = static_cast<PulseSession*>(userdata);
    const pa_context_state_t s = pa_context_get_state(c);
    if (self->connected_ && (s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED) && self->lost_)
        self->lost_(self->Errno(PA_ERR_CONNECTIONTERMINATED));
    self->Signal();
}
