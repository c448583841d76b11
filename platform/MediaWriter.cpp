#include "platform/MediaWriter.h"

#include "platform/MediaSource.h"
#include "platform/Yuv420.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sys/stat.h>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
}

namespace {

constexpr int kFrameRate = 30;
constexpr int kBitsPerChannel = 96000; // AAC bit rate per channel
constexpr int kMaxSoundBitRate = 512000;
constexpr int kKeyFrameInterval = 2 * kFrameRate; // seconds between key frames, for seeking
// Pictures converted for the encoder, used in turn: while the encoder's thread takes the older
// ones, the next picture is converted into the oldest it has let go. More than two leave a
// frame or two of slack between drawing and encoding, whose times per frame both vary.
constexpr int kPictures = 3;
// The squares whose changes are followed: each one changed since the picture a converted one
// holds is converted again, the others are left as they are (even, so that they hold whole
// blocks of chroma).
constexpr int kTile = 16;

// The container for path's extension, nullptr for one this writer does not make.
const char* ContainerFor(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("mp4") || ext == QLatin1String("m4v")) return "mp4";
    if (ext == QLatin1String("mkv")) return "matroska";
    return nullptr;
}

bool HasRate(const AVCodec* codec, int rate) {
    if (!codec->supported_samplerates) return true;
    for (const int* r = codec->supported_samplerates; *r; ++r)
        if (*r == rate) return true;
    return false;
}

// The rate the sound is coded at: the track's own from 44100 Hz up where the encoder takes it.
// Lower rates are raised to 44100 Hz: the encoder's start-up delay of one frame (1024
// samples) would be more than a picture frame long at them, and Matroska plays that delay.
int SoundRate(const AVCodec* codec, int rate) {
    if (rate >= 44100 && HasRate(codec, rate)) return rate;
    return rate > 48000 ? 48000 : 44100;
}

// The layout the encoder takes for a track of layout: the same one, else one of as many
// channels (5.1 with side speakers becomes 5.1 with back ones), else stereo (mono for mono).
void EncoderLayout(const AVCodec* codec, const AVChannelLayout& layout, AVChannelLayout& out) {
    const AVChannelLayout* same = nullptr;
    if (!codec->ch_layouts) {
        av_channel_layout_copy(&out, &layout);
        return;
    }
    for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l) {
        if (av_channel_layout_compare(l, &layout) == 0) {
            av_channel_layout_copy(&out, l);
            return;
        }
        if (!same && l->nb_channels == layout.nb_channels) same = l;
    }
    if (same)
        av_channel_layout_copy(&out, same);
    else
        av_channel_layout_default(&out, layout.nb_channels == 1 ? 1 : 2);
}

} // namespace

struct TMediaWriter::TState {
    TVideoSettings settings;
    QTemporaryFile temp;
    AVFormatContext* out = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    // Pictures converted to the encoder's form; frame k goes into pictures[k % kPictures].
    // stale[i] marks, tile by tile (row by row), where the newest picture may differ from
    // what pictures[i] holds: all of it at first.
    AVFrame* pictures[kPictures] = {};
    std::vector<uint8_t> stale[kPictures];
    int tileColumns = 0, tileRows = 0;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    AVAudioFifo* fifo = nullptr;
    TMediaSource source;
    std::optional<TSoundConverter> converter;
    TSoundSink toFifo;
    QString fifoError;
    bool sourceEnded = false;
    QString soundWarning;
    QString soundNotice; // how the sound's channels were changed for the encoder
    int64_t frames = 0;
    int64_t soundSent = 0; // samples given to the AAC encoder
    bool headerWritten = false;
    bool finished = false;

    // The encoder's thread: it encodes and writes the queued pictures in order, each with the
    // sound up to its end. The counts below belong to whoever holds mutex; the encoder, the
    // muxer and the sound to that thread while it runs; a queued picture to it from its
    // queueing until it is encoded, and to the caller otherwise.
    std::thread encoderThread;
    std::mutex mutex;
    std::condition_variable turn; // a count changed
    int64_t queued = 0;           // frames given to the encoder's thread
    int64_t encoded = 0;          // frames it is done with
    QString encodeError;          // the first error of the encoder's thread
    bool stopping = false;

    void EncoderLoop() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            turn.wait(lock, [&] { return queued > encoded || stopping; });
            if (queued == encoded) return;
            const AVFrame* frame = pictures[encoded % kPictures];
            const bool failed = !encodeError.isEmpty();
            lock.unlock();
            QString error;
            if (!failed) {
                error = Encode(video, videoStream, frame);
                if (error.isEmpty())
                    error = PumpSound((frame->pts + 1) * audio->sample_rate / kFrameRate, false);
            }
            lock.lock();
            if (encodeError.isEmpty()) encodeError = error;
            ++encoded;
            turn.notify_all();
        }
    }

    // Waits until the encoder's thread is done with frame (and all before it), and returns its
    // first error.
    QString Release(int64_t frame) {
        std::unique_lock<std::mutex> lock(mutex);
        turn.wait(lock, [&] { return encoded > frame; });
        return encodeError;
    }

    // Marks the tiles of changed (cut to the picture) stale in every converted picture.
    void NoteChanged(const QRect& changed) {
        const QRect part = changed & QRect(0, 0, settings.width, settings.height);
        if (part.isEmpty()) return;
        const int c0 = part.left() / kTile, c1 = part.right() / kTile;
        for (int r = part.top() / kTile; r <= part.bottom() / kTile; ++r)
            for (std::vector<uint8_t>& tiles : stale)
                std::memset(tiles.data() + static_cast<size_t>(r) * tileColumns + c0, 1,
                            static_cast<size_t>(c1 - c0 + 1));
    }

    // Converts picture's stale tiles into frame, which stale marks, and marks them done.
    void Convert(const QImage& picture, AVFrame* frame, std::vector<uint8_t>& tiles) {
        const Yuv420Planes planes{frame->data[0],     frame->data[1],     frame->data[2],
                                  frame->linesize[0], frame->linesize[1], frame->linesize[2]};
        const uint8_t* pixels = picture.constBits();
        const ptrdiff_t stride = picture.bytesPerLine();
        for (int r = 0; r < tileRows; ++r) {
            uint8_t* row = tiles.data() + static_cast<size_t>(r) * tileColumns;
            const int top = r * kTile, height = std::min(kTile, settings.height - top);
            for (int c = 0; c < tileColumns; ++c) {
                if (!row[c]) continue;
                const int first = c;
                while (c + 1 < tileColumns && row[c + 1]) ++c;
                const int left = first * kTile;
                const int width = std::min((c + 1) * kTile, settings.width) - left;
                ConvertToYuv420(pixels, stride, left, top, width, height, planes);
            }
            std::memset(row, 0, static_cast<size_t>(tileColumns));
        }
    }

    // Waits for everything queued to be encoded, stops the encoder's thread and returns its
    // first error.
    QString StopEncoder() {
        if (!encoderThread.joinable()) return {};
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        turn.notify_all();
        encoderThread.join();
        return encodeError;
    }

    ~TState() {
        StopEncoder();
        if (out && out->pb) avio_closep(&out->pb);
        avformat_free_context(out);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        for (AVFrame*& p : pictures) av_frame_free(&p);
        av_frame_free(&sound);
        av_packet_free(&packet);
        if (fifo) av_audio_fifo_free(fifo);
        // temp removes the unfinished file when it goes.
    }

    // Writes every packet the encoder has ready.
    QString Drain(AVCodecContext* encoder, AVStream* stream) {
        for (;;) {
            int r = avcodec_receive_packet(encoder, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
            if (r < 0) return QStringLiteral("the encoder failed (%1)").arg(MediaErrorText(r));
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            r = av_interleaved_write_frame(out, packet);
            if (r < 0) return QStringLiteral("cannot write the video: %1").arg(MediaErrorText(r));
        }
    }

    QString Encode(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame) {
        const int r = avcodec_send_frame(encoder, frame);
        if (r < 0 && r != AVERROR_EOF)
            return QStringLiteral("the encoder failed (%1)").arg(MediaErrorText(r));
        return Drain(encoder, stream);
    }

    QString EncodeSound(int count) {
        int r = av_frame_make_writable(sound);
        if (r < 0) return MediaErrorText(r);
        sound->nb_samples = count;
        // Past eight planes the channels are found through extended_data only.
        if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->extended_data), count) !=
            count)
            return QStringLiteral("the sound buffer failed");
        sound->pts = soundSent;
        soundSent += count;
        return Encode(audio, audioStream, sound);
    }

    // Encodes the sound up to limit samples from its start, reading as much of the file as
    // that needs; last: also what is left short of a whole frame, then the encoder's tail.
    QString PumpSound(int64_t limit, bool last) {
        while (!sourceEnded && soundSent + av_audio_fifo_size(fifo) < limit) {
            const AVFrame* frame = source.Next();
            const QString error = converter->Convert(frame, toFifo);
            if (!fifoError.isEmpty()) return fifoError;
            if (!error.isEmpty())
                soundWarning = QStringLiteral("the sound track stops early (%1)").arg(error);
            if (!frame || !error.isEmpty()) sourceEnded = true;
        }
        const int frameSize = audio->frame_size;
        while (av_audio_fifo_size(fifo) >= frameSize && soundSent + frameSize <= limit) {
            const QString error = EncodeSound(frameSize);
            if (!error.isEmpty()) return error;
        }
        if (!last) return {};
        const int64_t rest = std::min<int64_t>(av_audio_fifo_size(fifo), limit - soundSent);
        if (rest > 0) {
            const QString error = EncodeSound(static_cast<int>(rest));
            if (!error.isEmpty()) return error;
        }
        return Encode(audio, audioStream, nullptr);
    }

    QString OpenVideo(const AVCodec* codec) {
        video = avcodec_alloc_context3(codec);
        if (!video) return QStringLiteral("out of memory");
        video->width = settings.width;
        video->height = settings.height;
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->time_base = AVRational{1, kFrameRate};
        video->framerate = AVRational{kFrameRate, 1};
        video->sample_aspect_ratio = AVRational{1, 1};
        video->gop_size = kKeyFrameInterval;
        video->color_range = AVCOL_RANGE_MPEG;
        video->colorspace = AVCOL_SPC_BT709;
        video->color_primaries = AVCOL_PRI_BT709;
        video->color_trc = AVCOL_TRC_BT709;
        video->chroma_sample_location = AVCHROMA_LOC_CENTER; // where the converter puts it
        video->thread_count = 0; // as many as the processors this process may use
        if (out->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(video->priv_data, "preset", settings.preset.toUtf8().constData(), 0);
        av_opt_set_double(video->priv_data, "crf", settings.crf, 0);
        int r = avcodec_open2(video, codec, nullptr);
        if (r < 0)
            return QStringLiteral("the H.264 encoder cannot start at %1x%2 (%3)")
                .arg(settings.width)
                .arg(settings.height)
                .arg(MediaErrorText(r));
        videoStream = avformat_new_stream(out, nullptr);
        if (!videoStream) return QStringLiteral("out of memory");
        videoStream->time_base = video->time_base;
        videoStream->avg_frame_rate = video->framerate;
        videoStream->sample_aspect_ratio = video->sample_aspect_ratio;
        r = avcodec_parameters_from_context(videoStream->codecpar, video);
        if (r < 0) return MediaErrorText(r);

        for (AVFrame*& picture : pictures) {
            picture = av_frame_alloc();
            if (!picture) return QStringLiteral("out of memory");
            picture->format = video->pix_fmt;
            picture->width = video->width;
            picture->height = video->height;
            picture->color_range = video->color_range;
            picture->colorspace = video->colorspace;
            picture->color_primaries = video->color_primaries;
            picture->color_trc = video->color_trc;
            picture->chroma_location = video->chroma_sample_location;
            r = av_frame_get_buffer(picture, 0);
            if (r < 0) return MediaErrorText(r);
        }
        tileColumns = (video->width + kTile - 1) / kTile;
        tileRows = (video->height + kTile - 1) / kTile;
        for (std::vector<uint8_t>& tiles : stale)
            tiles.assign(static_cast<size_t>(tileColumns) * tileRows, 1);
        return {};
    }

    // Opens the AAC encoder for layout; false with r set when it does not take it.
    bool OpenEncoder(const AVCodec* codec, const AVChannelLayout& layout, int& r) {
        avcodec_free_context(&audio);
        audio = avcodec_alloc_context3(codec);
        if (!audio) {
            r = AVERROR(ENOMEM);
            return false;
        }
        av_channel_layout_copy(&audio->ch_layout, &layout);
        audio->sample_rate = SoundRate(codec, source.Decoder()->sample_rate);
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio->bit_rate =
            std::min(kMaxSoundBitRate, kBitsPerChannel * audio->ch_layout.nb_channels);
        audio->time_base = AVRational{1, audio->sample_rate};
        if (out->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        r = avcodec_open2(audio, codec, nullptr);
        return r >= 0;
    }

    QString OpenAudio(const AVCodec* codec) {
        AVChannelLayout layout{}, wanted{};
        MediaLayoutOf(source.Decoder()->ch_layout, layout);
        EncoderLayout(codec, layout, wanted);
        int r = 0;
        bool open = OpenEncoder(codec, wanted, r);
        if (!open && r != AVERROR(ENOMEM) && wanted.nb_channels > 2) {
            // A layout the encoder does not take (7 channels, more than 16, no stated order):
            // the sound is mixed to stereo, and the user is told.
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            open = OpenEncoder(codec, stereo, r);
            if (open)
                soundNotice = QStringLiteral("the sound's %1 channels are mixed to stereo for "
                                             "the video: the AAC encoder does not take them as "
                                             "they are")
                                  .arg(layout.nb_channels);
        }
        av_channel_layout_uninit(&layout);
        av_channel_layout_uninit(&wanted);
        if (!open)
            return QStringLiteral("the AAC encoder cannot start (%1)").arg(MediaErrorText(r));
        audioStream = avformat_new_stream(out, nullptr);
        if (!audioStream) return QStringLiteral("out of memory");
        audioStream->time_base = audio->time_base;
        r = avcodec_parameters_from_context(audioStream->codecpar, audio);
        if (r < 0) return MediaErrorText(r);

        converter.emplace(audio->sample_fmt, audio->sample_rate, audio->ch_layout);
        fifo =
            av_audio_fifo_alloc(audio->sample_fmt, audio->ch_layout.nb_channels, audio->frame_size);
        sound = av_frame_alloc();
        if (!fifo || !sound) return QStringLiteral("out of memory");
        sound->format = audio->sample_fmt;
        sound->sample_rate = audio->sample_rate;
        sound->nb_samples = audio->frame_size;
        av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
        r = av_frame_get_buffer(sound, 0);
        if (r < 0) return MediaErrorText(r);
        toFifo = [this](const uint8_t* const* planes, int count) {
            if (av_audio_fifo_write(fifo, reinterpret_cast<void**>(const_cast<uint8_t**>(planes)),
                                    count) != count)
                fifoError = QStringLiteral("out of memory");
        };
        return {};
    }
};

const QStringList& TMediaWriter::Presets() {
    static const QStringList presets = {"ultrafast", "superfast", "veryfast", "faster",
                                        "fast",      "medium",    "slow",     "slower",
                                        "veryslow",  "placebo"};
    return presets;
}

QString TMediaWriter::CheckExtension(const QString& path) {
    if (ContainerFor(path)) return {};
    const QString ext = QFileInfo(path).suffix();
    return (ext.isEmpty() ? QStringLiteral("the video needs an extension")
                          : QStringLiteral("unknown video extension '.%1'").arg(ext)) +
           QStringLiteral(": use .mp4 (or .m4v) or .mkv");
}

TMediaWriter::TMediaWriter() : d_(std::make_unique<TState>()) {}

TMediaWriter::~TMediaWriter() = default;

int64_t TMediaWriter::Frames() const {
    return d_->frames;
}

QString TMediaWriter::SoundNotice() const {
    return d_->soundNotice;
}

QString TMediaWriter::SoundWarning() const {
    QStringList parts;
    if (!d_->soundWarning.isEmpty()) parts << d_->soundWarning;
    if (d_->source.DamagedPackets() > 0)
        parts << QStringLiteral("%1 damaged packet(s) of the sound track skipped")
                     .arg(d_->source.DamagedPackets());
    return parts.join(QStringLiteral("; "));
}

QString TMediaWriter::Open(const TVideoSettings& settings) {
    TState& s = *d_;
    s.settings = settings;
    const char* container = ContainerFor(settings.path);
    if (!container) return CheckExtension(settings.path);
    if (settings.width < 2 || settings.height < 2 || settings.width % 2 || settings.height % 2)
        return QStringLiteral("H.264 in 4:2:0 needs an even width and height, not %1x%2")
            .arg(settings.width)
            .arg(settings.height);
    if (!Presets().contains(settings.preset))
        return QStringLiteral("unknown preset '%1'").arg(settings.preset);
    const QFileInfo info(settings.path);
    if (info.isDir()) return QStringLiteral("is a folder");
    if (info.exists() &&
        info.canonicalFilePath() == QFileInfo(settings.soundPath).canonicalFilePath())
        return QStringLiteral("is the sound file itself; choose another name for the video");
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("cannot write the video: the folder %1 does not exist").arg(folder);

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) return QStringLiteral("this FFmpeg build has no H.264 encoder (libx264)");
    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    if (!aac) aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac) return QStringLiteral("this FFmpeg build has no AAC encoder");

    QString error = s.source.Open(settings.soundPath);
    if (!error.isEmpty()) return QStringLiteral("the sound track cannot be read: %1").arg(error);

    s.temp.setFileTemplate(QDir(folder).filePath(info.fileName() + QStringLiteral(".XXXXXX.part")));
    if (!s.temp.open())
        return QStringLiteral("cannot write in the folder %1: %2")
            .arg(folder, s.temp.errorString());
    s.temp.close();

    int r = avformat_alloc_output_context2(&s.out, nullptr, container,
                                           QFile::encodeName(s.temp.fileName()).constData());
    if (r < 0 || !s.out)
        return QStringLiteral("the muxer cannot start (%1)").arg(MediaErrorText(r));
    s.packet = av_packet_alloc();
    if (!s.packet) return QStringLiteral("out of memory");
    if (!(error = s.OpenVideo(h264)).isEmpty()) return error;
    if (!(error = s.OpenAudio(aac)).isEmpty()) return error;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray url = "file:" + QFile::encodeName(s.temp.fileName());
    r = avio_open2(&s.out->pb, url.constData(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    if (r < 0)
        return QStringLiteral("cannot write in the folder %1: %2").arg(folder, MediaErrorText(r));
    if (std::strcmp(container, "mp4") == 0) av_dict_set(&options, "movflags", "+faststart", 0);
    r = avformat_write_header(s.out, &options);
    av_dict_free(&options);
    if (r < 0) return QStringLiteral("cannot write the video: %1").arg(MediaErrorText(r));
    s.headerWritten = true;
    s.encoderThread = std::thread([&s] { s.EncoderLoop(); });
    return {};
}

QString TMediaWriter::WriteFrame(const QImage& picture) {
    const QRect whole = picture.rect();
    return WriteFrame(picture, &whole, 1);
}

QString TMediaWriter::WriteFrame(const QImage& picture, const QRect& changed) {
    return WriteFrame(picture, &changed, 1);
}

QString TMediaWriter::WriteFrame(const QImage& picture, const QRect* changed, int count) {
    TState& s = *d_;
    if (!s.headerWritten || s.finished) return QStringLiteral("the video is not open");
    if (picture.format() != QImage::Format_RGB32 ||
        picture.size() != QSize(s.settings.width, s.settings.height))
        return QStringLiteral("the picture does not match the video");
    for (int i = 0; i < count; ++i) s.NoteChanged(changed[i]);
    const int slot = static_cast<int>(s.frames % kPictures);
    AVFrame* frame = s.pictures[slot];
    QString error = s.Release(s.frames - kPictures);
    if (!error.isEmpty()) return error;
    // A frame the encoder still held would be copied first, so it keeps what it holds.
    const int r = av_frame_make_writable(frame);
    if (r < 0) return MediaErrorText(r);
    s.Convert(picture, frame, s.stale[slot]);
    frame->pts = s.frames++;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        ++s.queued;
    }
    s.turn.notify_all();
    return {};
}

QString TMediaWriter::Finish(bool wholeSound) {
    TState& s = *d_;
    if (!s.headerWritten || s.finished) return QStringLiteral("the video is not open");
    if (s.frames == 0)
        return QStringLiteral("the sound is shorter than one frame (1/%1 s); no video written")
            .arg(kFrameRate);
    QString error = s.StopEncoder();
    if (error.isEmpty()) error = s.Encode(s.video, s.videoStream, nullptr);
    if (error.isEmpty()) {
        const int64_t limit = wholeSound ? std::numeric_limits<int64_t>::max()
                                         : s.frames * s.audio->sample_rate / kFrameRate;
        error = s.PumpSound(limit, true);
    }
    if (!error.isEmpty()) return error;
    int r = av_write_trailer(s.out);
    if (r < 0) return QStringLiteral("cannot write the video: %1").arg(MediaErrorText(r));
    r = avio_closep(&s.out->pb);
    if (r < 0) return QStringLiteral("cannot write the video: %1").arg(MediaErrorText(r));
    // The temporary file was made private; the video gets what a new file gets.
    const mode_t mask = umask(0);
    umask(mask);
    const QByteArray temp = QFile::encodeName(s.temp.fileName());
    chmod(temp.constData(), 0666 & ~mask);
    if (std::rename(temp.constData(), QFile::encodeName(s.settings.path).constData()) != 0)
        return QStringLiteral("cannot put the video in place: %1")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    s.temp.setAutoRemove(false);
    s.finished = true;
    return {};
}
