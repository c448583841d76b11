/*
 * Keeps the chosen source and the level of each source in memory, with a settings file behind
 * them. The first Instance() call loads the file. Choose() and SetLevel() drop calls that change
 * nothing and pass real changes to Changed(), which marks the state dirty, queues one delayed
 * Save() and then calls the listeners. Save() writes only dirty state, so an explicit call
 * followed by the queued one does not write twice.
 */
#include "platform/SoundChoice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Bounds on what a file may bring in: source names are short, a desktop has a few dozen.
constexpr int kMaxNameBytes = 1024;
constexpr int kMaxEntries = 512;
constexpr int kSaveDelayMs = 500;

} // namespace

SoundChoice& SoundChoice::Instance() {
    static SoundChoice& choice = []() -> SoundChoice& {
        static SoundChoice c;
        c.Load();
        return c;
    }();
    return choice;
}

std::string SoundChoice::Path() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset, so the path does not depend on the working
    // folder.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return (base + QStringLiteral("/lumitone/sound.conf")).toStdString();
}

// Starts from an empty state, so a missing file means no chosen source and full levels. Changes
// not yet saved are dropped, and listeners are not called.
void SoundChoice::Load() {
    chosen_.clear();
    levels_.clear();
    dirty_ = false;
    const QString path = QString::fromStdString(Path());
    if (!QFileInfo(path).isFile()) return;
    QSettings file(path, QSettings::IniFormat);
    const QByteArray chosen = file.value(QStringLiteral("source/chosen")).toString().toUtf8();
    if (chosen.size() <= kMaxNameBytes) chosen_ = chosen.toStdString();
    const int count = std::min(file.beginReadArray(QStringLiteral("levels")), kMaxEntries);
    for (int i = 0; i < count; ++i) {
        file.setArrayIndex(i);
        const QByteArray name = file.value(QStringLiteral("source")).toString().toUtf8();
        bool ok = false;
        const qlonglong level = file.value(QStringLiteral("level")).toLongLong(&ok);
        if (!ok || name.isEmpty() || name.size() > kMaxNameBytes) continue;
        // Numbers out of range go to the nearest bound: 70000 becomes 65535, -5 becomes 0.
        levels_[name.toStdString()] =
            static_cast<int32_t>(std::clamp<qlonglong>(level, 0, kFullLevel));
    }
    file.endArray();
}

bool SoundChoice::Save() {
    if (!dirty_) return true;
    const QString path = QString::fromStdString(Path());
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings file(path, QSettings::IniFormat);
    // Drops what the old file held; an empty choice is not written below, so its old key would
    // otherwise stay.
    file.clear();
    if (!chosen_.empty())
        file.setValue(QStringLiteral("source/chosen"), QString::fromStdString(chosen_));
    file.beginWriteArray(QStringLiteral("levels"), static_cast<int>(levels_.size()));
    int i = 0;
    for (const auto& [name, level] : levels_) {
        file.setArrayIndex(i++);
        file.setValue(QStringLiteral("source"), QString::fromStdString(name));
        file.setValue(QStringLiteral("level"), level);
    }
    file.endArray();
    file.sync();
    if (file.status() != QSettings::NoError) {
        // The choice still holds for this run; only the memory of it for the next is lost.
        std::fprintf(stderr,
                     "lumitone: cannot write %s: the sound source and levels are not "
                     "remembered\n",
                     path.toLocal8Bit().constData());
        // dirty_ stays set, so the next Save() tries again.
        return false;
    }
    dirty_ = false;
    return true;
}

void SoundChoice::Choose(const std::string& source) {
    if (source == chosen_) return;
    chosen_ = source;
    Changed();
}

int32_t SoundChoice::Level(const std::string& source) const {
    const auto it = levels_.find(source);
    return it == levels_.end() ? kFullLevel : it->second;
}

void SoundChoice::SetLevel(const std::string& source, int32_t level) {
    level = std::clamp(level, 0, kFullLevel);
    // An unset source already reads as 65535, so setting that level on it stores no entry.
    if (source.empty() || Level(source) == level) return;
    // With 512 entries a new name is refused, while a stored one can still change; Load() reads no
    // more than that either.
    if (levels_.size() >= static_cast<size_t>(kMaxEntries) && !levels_.count(source)) return;
    levels_[source] = level;
    Changed();
}

int SoundChoice::Listen(std::function<void()> changed) {
    listeners_[nextListener_] = std::move(changed);
    return nextListener_++;
}

void SoundChoice::Unlisten(int id) {
    listeners_.erase(id);
}

void SoundChoice::Changed() {
    dirty_ = true;
    // A slider drag makes many changes: the file is written once, a moment after them.
    if (!saveQueued_ && QCoreApplication::instance()) {
        // Later changes share this timer and do not restart it, so a long drag is written about
        // every 500 ms.
        saveQueued_ = true;
        QTimer::singleShot(kSaveDelayMs, QCoreApplication::instance(), [this] {
            saveQueued_ = false;
            Save();
        });
    }
    // A listener may unlisten itself: call a copy.
    const auto listeners = listeners_;
    for (const auto& [id, changed] : listeners) changed();
}
