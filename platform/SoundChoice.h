// Lumitone's own choice of recording source and its own recording level for each source: what
// the mixer's source list and level controls set, and what the capture streams follow. Nothing
// here touches the server's default source or a source's own volume; the server only sees the
// volume of Lumitone's recording stream.
//
// The choice and the levels are remembered across runs in a small settings file,
// $XDG_CONFIG_HOME/lumitone/sound.conf (~/.config/lumitone/sound.conf when the variable is not
// set): read at first use and at Load(), written a moment after a change (from the event loop)
// and at Save().
// A damaged file loses at most the entries it damaged: unreadable lines are skipped, levels
// are kept within 0..65535, names and entries are bounded. User-interface thread only; a
// listener is called on that thread, right after the change.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class SoundChoice {
public:
    using Levels = std::map<std::string, int32_t>;
    static constexpr int32_t kFullLevel = 65535; // a source's level until one is set: 100 %

    static SoundChoice& Instance();

    // Reads the settings file (anew: tests point XDG_CONFIG_HOME elsewhere between runs).
    void Load();
    // Writes it now if anything changed since it was last written; false when something is
    // left unwritten (the folder or the file cannot be written).
    bool Save();
    // The file's path.
    static std::string Path();

    // The chosen source's server name; empty while the user has chosen none (the server's
    // default source is then the one recorded from).
    const std::string& Chosen() const { return chosen_; }
    void Choose(const std::string& source);
    // Lumitone's level for a source, kFullLevel if none was set.
    int32_t Level(const std::string& source) const;
    void SetLevel(const std::string& source, int32_t level);
    const Levels& AllLevels() const { return levels_; }

    // Called after every change of the choice or of a level; returns a number for Unlisten.
    int Listen(std::function<void()> changed);
    void Unlisten(int id);

private:
    SoundChoice() = default;
    void Changed();

    std::string chosen_;
    Levels levels_;
    bool dirty_ = false;
    bool saveQueued_ = false;
    std::map<int, std::function<void()>> listeners_;
    int nextListener_ = 1;
};
