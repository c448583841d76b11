// The sound settings reader on arbitrary bytes: each input is written as the settings file and
// read. Whatever it holds, the choice and each level come out bounded (a name of at most 1024
// bytes, levels within 0..65535, at most 512 of them), and what was read is written and read
// back unchanged. Any breach aborts.
#include "platform/SoundChoice.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "sound settings invariant broken: %s\n", what);
    std::abort();
}

QTemporaryDir* Folder() {
    static QTemporaryDir dir;
    return &dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        qputenv("XDG_CONFIG_HOME", Folder()->path().toUtf8());
        QDir().mkpath(Folder()->filePath(QStringLiteral("lumitone")));
        return true;
    }();
    (void)once;
    {
        QFile f(QString::fromStdString(SoundChoice::Path()));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    SoundChoice& choice = SoundChoice::Instance();
    choice.Load();
    Check(choice.Chosen().size() <= 1024, "chosen name bounded");
    Check(choice.AllLevels().size() <= 512, "entries bounded");
    for (const auto& [name, level] : choice.AllLevels()) {
        Check(!name.empty() && name.size() <= 1024, "level name bounded");
        Check(level >= 0 && level <= SoundChoice::kFullLevel, "level within range");
    }
    // Written and read back, it is the same.
    const std::string chosen = choice.Chosen();
    const SoundChoice::Levels levels = choice.AllLevels();
    choice.Choose(chosen + "x");
    choice.Choose(chosen); // marks it changed, so Save writes
    choice.Save();
    choice.Load();
    Check(choice.Chosen() == chosen, "chosen name read back");
    Check(choice.AllLevels() == levels, "levels read back");
    return 0;
}
