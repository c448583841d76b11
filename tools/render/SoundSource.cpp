/*
 * Offers one sound input through two readers. Open makes the choice: a stream goes straight to the
 * media layer, a file that starts as RIFF/WAVE is tried with the WAV reader first, and whatever
 * that refuses goes to the media layer too. useWav_ records the result and the reading methods
 * follow it, so Open must have succeeded before they are called.
 */
#include "tools/render/SoundSource.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

QString TSoundSource::Open(const QString& path) {
    path_ = path;
    // A stream cannot be read twice: the media layer reads it, WAV or not, and for 16-bit
    // 44100 Hz PCM hands out the very samples the WAV reader would.
    if (TMediaSound::IsStream(path)) return media_.Open(path);
    if (QFileInfo(path).isDir()) return QStringLiteral("is a folder, not a sound file");
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot open: %1").arg(file_.errorString());
    // Bytes 4 to 7 are the RIFF size and are not compared; a file under 12 bytes does not count as
    // RIFF.
    char head[12] = {};
    const bool riff = file_.read(head, sizeof head) == sizeof head &&
                      std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
    QString wavError;
    if (riff && file_.seek(0)) {
        wavError = wav_.Open(&file_, path);
        if (wavError.isEmpty()) {
            useWav_ = true;
            warning_ = wav_.Warning();
            return {};
        }
    }
    // The media layer is given the path, not this handle, which stays open only for the WAV
    // reader.
    file_.close();
    const QString mediaError = media_.Open(path);
    if (mediaError.isEmpty()) return {};
    return riff ? wavError : mediaError;
}

int TSoundSource::ReadMono(int16_t* out, int count) {
    return useWav_ ? wav_.ReadMono(out, count) : media_.ReadMono(out, count);
}

int64_t TSoundSource::AtLeast(int64_t count) {
    return useWav_ ? std::min(count, wav_.Frames()) : media_.Available(count);
}

double TSoundSource::Duration() const {
    return useWav_ ? static_cast<double>(wav_.Frames()) / TWavReader::kSampleRate
                   : media_.Duration();
}

QString TSoundSource::EndWarning() const {
    return useWav_ ? QString() : media_.Warning();
}
