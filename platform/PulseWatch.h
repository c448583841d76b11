// The one watched connection to the sound server: its sources (monitors of outputs included)
// and its default source, kept up to date from the server's change events on a libpulse
// threaded main loop of its own. Nothing here waits on the server: a reader gets the last
// picture the server gave (a frozen server's picture is the one from before it froze). When the
// server is not there or goes away, the connection is tried again from the loop's own timer:
// once a second while its socket is there (or cannot be seen), every ten seconds while it is
// plainly missing (a second's tick then only looks for the socket file), so an idle program costs
// no CPU; when it comes, the picture is taken and the listener told.
//
// Snapshot, Kick and SetListener are called from the user-interface thread; the listener runs
// there, through its context object's event queue.
#pragma once

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_time_event;
struct pa_source_info;
struct pa_server_info;

struct PulseSourceInfo {
    uint32_t index = 0;
    std::string name, description;
    uint32_t channels = 1;
    bool monitor = false;
    bool operator==(const PulseSourceInfo&) const = default;
};

struct PulseSnapshot {
    bool connected = false;
    std::vector<PulseSourceInfo> sources; // by index, as the server numbers them
    std::string defaultSource;
    // The name of a source of the picture, or nullptr.
    const PulseSourceInfo* Find(const std::string& name) const;
};

class PulseWatch {
public:
    // What changed, for the listener.
    enum Change : int { kPresence = 1, kSources = 2, kDefault = 4 };

    static PulseWatch& Instance();
    ~PulseWatch();
    PulseWatch(const PulseWatch&) = delete;
    PulseWatch& operator=(const PulseWatch&) = delete;

    // The last picture. The first call starts the watch and waits up to firstWaitMs for the
    // server's first answer (a refused connection answers at once).
    PulseSnapshot Snapshot(int firstWaitMs = 1000);
    // Not connected: try again now rather than at the next tick of the retry timer.
    void Kick();
    // changed(changes) is called on context's thread after each change of the picture.
    void SetListener(QObject* context, std::function<void(int changes)> changed);

private:
    PulseWatch() = default;
    void Start();
    // The rest run on the loop's thread with the loop locked.
    void Connect();
    void Drop();
    void ScheduleRetry(int ms);
    void Refresh();
    void Publish(bool connected);
    static void StateChanged(pa_context* c, void* userdata);
    static void SourceListed(pa_context*, const pa_source_info* info, int eol, void* userdata);
    static void ServerTold(pa_context*, const pa_server_info* info, void* userdata);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_time_event* retry_ = nullptr;
    int blindTicks_ = 0;  // retry ticks skipped since the last attempt (no socket to be seen)
    bool kicked_ = false; // the next tick tries whatever the socket check says
    int pending_ = 0;     // answers a refresh still waits for
    bool again_ = false;  // a change came while a refresh was on its way
    std::vector<PulseSourceInfo> building_;
    std::string buildingDefault_;

    std::once_flag started_;
    std::mutex mutex_; // guards what follows, shared with the user-interface thread
    std::condition_variable answered_;
    bool firstAnswer_ = false;
    PulseSnapshot snapshot_;
    QObject* listenerContext_ = nullptr;
    std::function<void(int)> listener_;
};
