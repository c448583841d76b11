/*
 * Keeps a copy of the server's sources and default source, written on the loop's side and read
 * through Snapshot. A ready context subscribes to changes and runs Refresh, whose two queries fill
 * building_ and buildingDefault_; the last answer calls Publish, which swaps in the new snapshot
 * and posts the listener. A lost connection publishes an empty picture and arms the retry timer,
 * which drops the old context and connects again. Publish takes mutex_ while the loop's lock is
 * held, so code holding mutex_ must not take the loop's lock.
 */
#include "platform/PulseWatch.h"

#include <pulse/pulseaudio.h>

#include <QByteArray>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <sys/stat.h>

namespace {

constexpr int kRetryMs = 1000;
// While the server's socket is not there, only every tenth tick tries a connection (an address
// the check cannot see, such as a server named in client.conf, is still found within 10 s).
constexpr int kTicksPerBlindTry = 10;

// Whether the local socket the connection would use may be there: false only when the address
// is a local socket that does not exist. Costs a stat, where a connection attempt costs a new
// context, reading the client configuration and a connect.
bool SocketMayBeThere() {
    QByteArray path = qgetenv("PULSE_SERVER");
    if (!path.isEmpty()) {
        // "unix:/tmp/p" becomes "/tmp/p" and is looked up; "tcp:host" has no leading slash and a
        // value with a space is a list, so both count as possibly there.
        if (path.startsWith("unix:")) path = path.mid(5);
        if (!path.startsWith('/') || path.contains(' ')) return true; // not one local socket
    } else if (const QByteArray runtime = qgetenv("PULSE_RUNTIME_PATH"); !runtime.isEmpty()) {
        path = runtime + "/native";
    } else if (const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR"); !xdg.isEmpty()) {
        path = xdg + "/pulse/native";
    } else {
        return true;
    }
    struct stat st {};
    return ::stat(path.constData(), &st) == 0;
}

} // namespace

const PulseSourceInfo* PulseSnapshot::Find(const std::string& name) const {
    for (const PulseSourceInfo& s : sources)
        if (s.name == name) return &s;
    return nullptr;
}

PulseWatch& PulseWatch::Instance() {
    static PulseWatch watch;
    return watch;
}

PulseWatch::~PulseWatch() {
    {
        std::lock_guard lock(mutex_);
        listener_ = nullptr;
        listenerContext_ = nullptr;
    }
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    if (retry_) pa_threaded_mainloop_get_api(loop_)->time_free(retry_);
    retry_ = nullptr;
    Drop();
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

void PulseWatch::Start() {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) {
        std::lock_guard lock(mutex_);
        // Without a loop no answer will come; this keeps Snapshot from waiting, and it returns the
        // default, disconnected picture.
        firstAnswer_ = true;
        return;
    }
    pa_threaded_mainloop_set_name(loop_, "lumitone-watch");
    pa_threaded_mainloop_lock(loop_);
    Connect();
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_start(loop_);
}

PulseSnapshot PulseWatch::Snapshot(int firstWaitMs) {
    // Start runs before mutex_ is taken, because a connection refused at once reaches Publish on
    // this thread, and Publish locks mutex_ itself.
    std::call_once(started_, [this] { Start(); });
    std::unique_lock lock(mutex_);
    answered_.wait_for(lock, std::chrono::milliseconds(firstWaitMs),
                       [this] { return firstAnswer_; });
    return snapshot_;
}

void PulseWatch::Kick() {
    std::call_once(started_, [this] { Start(); });
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    // retry_ is set only while an attempt waits for its time, so a kick while connected or
    // connecting does nothing.
    if (retry_) {
        timeval now{};
        pa_gettimeofday(&now);
        kicked_ = true;
        pa_threaded_mainloop_get_api(loop_)->time_restart(retry_, &now);
    }
    pa_threaded_mainloop_unlock(loop_);
}

void PulseWatch::SetListener(QObject* context, std::function<void(int)> changed) {
    std::lock_guard lock(mutex_);
    listenerContext_ = context;
    listener_ = std::move(changed);
}

void PulseWatch::Connect() {
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Lumitone");
    if (!context_) {
        ScheduleRetry(kRetryMs);
        return;
    }
    pa_context_set_state_callback(context_, &PulseWatch::StateChanged, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        Publish(false);
        ScheduleRetry(kRetryMs);
    }
}

void PulseWatch::Drop() {
    if (!context_) return;
    // Cleared first, since disconnecting changes the state and would otherwise run StateChanged
    // and schedule a retry for a context being dropped.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    // Answers of the dropped context no longer arrive; a count left above zero would make each
    // later Refresh only set again_.
    pending_ = 0;
    again_ = false;
}

// The old context is dropped from the timer, never from inside its own callback.
void PulseWatch::ScheduleRetry(int ms) {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(ms) * PA_USEC_PER_MSEC);
    if (retry_) {
        api->time_restart(retry_, &when);
        return;
    }
    retry_ = api->time_new(
        api, &when,
        [](pa_mainloop_api* a, pa_time_event* e, const timeval*, void* userdata) {
            auto* self = static_cast<PulseWatch*>(userdata);
            // With no socket, ticks 1 to 9 raise blindTicks_ to 9 and rearm the timer; the tenth
            // makes it 10 and tries. A kick or a visible socket lets the tick try at once.
            if (!self->kicked_ && !SocketMayBeThere() && ++self->blindTicks_ < kTicksPerBlindTry) {
                timeval next{};
                pa_gettimeofday(&next);
                pa_timeval_add(&next, static_cast<pa_usec_t>(kRetryMs) * PA_USEC_PER_MSEC);
                a->time_restart(e, &next);
                return;
            }
            self->blindTicks_ = 0;
            self->kicked_ = false;
            a->time_free(e);
            // Cleared before Connect, which may call ScheduleRetry: that must make a new timer,
            // not restart the freed one.
            self->retry_ = nullptr;
            self->Drop();
            self->Connect();
        },
        this);
}

void PulseWatch::StateChanged(pa_context* c, void* userdata) {
    auto* self = static_cast<PulseWatch*>(userdata);
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
        pa_context_set_subscribe_callback(
            c,
            [](pa_context*, pa_subscription_event_type_t t, uint32_t, void* u) {
                const auto facility = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
                if (facility == PA_SUBSCRIPTION_EVENT_SOURCE ||
                    facility == PA_SUBSCRIPTION_EVENT_SERVER)
                    static_cast<PulseWatch*>(u)->Refresh();
            },
            self);
        // The subscription is requested before the first Refresh, so a change after the queries
        // are answered still brings an event. The unref only gives up the handle; the request goes
        // on.
        if (pa_operation* op =
                pa_context_subscribe(c,
                                     static_cast<pa_subscription_mask_t>(
                                         PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
                                     nullptr, nullptr))
            pa_operation_unref(op);
        self->Refresh();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        self->Publish(false);
        self->ScheduleRetry(kRetryMs);
        break;
    default:
        break;
    }
}

void PulseWatch::Refresh() {
    if (!context_ || pa_context_get_state(context_) != PA_CONTEXT_READY) return;
    // Events during a refresh are folded into one repeat, and building_ is not cleared while
    // answers are still filling it.
    if (pending_ > 0) {
        again_ = true;
        return;
    }
    building_.clear();
    buildingDefault_.clear();
    // One count for each query; a query that cannot be sent gives its count back, so the other's
    // answer still publishes.
    pending_ = 2;
    if (pa_operation* op =
            pa_context_get_source_info_list(context_, &PulseWatch::SourceListed, this))
        pa_operation_unref(op);
    else
        --pending_;
    if (pa_operation* op = pa_context_get_server_info(context_, &PulseWatch::ServerTold, this))
        pa_operation_unref(op);
    else
        --pending_;
}

void PulseWatch::SourceListed(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* self = static_cast<PulseWatch*>(userdata);
    // libpulse calls once per source with eol zero, then once with it nonzero, at the end or on an
    // error; only that last call counts as the answer.
    if (!eol) {
        if (!info) return;
        PulseSourceInfo s;
        s.index = info->index;
        s.name = info->name ? info->name : "";
        s.description = info->description ? info->description : s.name;
        s.channels = std::max<uint32_t>(1, info->channel_map.channels);
        s.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
        self->building_.push_back(std::move(s));
        return;
    }
    if (--self->pending_ == 0) self->Publish(true);
}

void PulseWatch::ServerTold(pa_context*, const pa_server_info* info, void* userdata) {
    auto* self = static_cast<PulseWatch*>(userdata);
    if (info && info->default_source_name) self->buildingDefault_ = info->default_source_name;
    if (--self->pending_ == 0) self->Publish(true);
}

void PulseWatch::Publish(bool connected) {
    // A change came during the queries, so the gathered picture may be stale: it is not published,
    // and the snapshot stays as it was until the repeat is answered.
    if (connected && again_) {
        again_ = false;
        Refresh();
        return;
    }
    int changes = 0;
    QObject* context = nullptr;
    std::function<void(int)> listener;
    {
        std::lock_guard lock(mutex_);
        PulseSnapshot next;
        next.connected = connected;
        if (connected) {
            // The lists are compared in order, so sorting by index keeps a mere reordering in the
            // server's answer from counting as a change.
            std::sort(building_.begin(), building_.end(),
                      [](const PulseSourceInfo& a, const PulseSourceInfo& b) {
                          return a.index < b.index;
                      });
            next.sources = building_;
            next.defaultSource = buildingDefault_;
        }
        // A first connection with sources and a default gives 1 | 2 | 4 = 7, and losing it gives 7
        // again; an identical picture gives 0 and posts nothing.
        if (next.connected != snapshot_.connected) changes |= kPresence;
        if (next.sources != snapshot_.sources) changes |= kSources;
        if (next.defaultSource != snapshot_.defaultSource) changes |= kDefault;
        snapshot_ = std::move(next);
        firstAnswer_ = true;
        context = listenerContext_;
        listener = listener_;
    }
    answered_.notify_all();
    // Posted after mutex_ is released, and queued, so the listener runs on context's thread and
    // may call Snapshot itself.
    if (changes && context && listener)
        QMetaObject::invokeMethod(
            context, [listener, changes] { listener(changes); }, Qt::QueuedConnection);
}
