#include "platform/MediaSource.h"

#include <QFile>
#include <QFileInfo>

#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace {

// Rates a sound track may have; outside them the file is taken as damaged (a rate of a few
// hertz would make every frame millions of samples long once resampled).
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 768000;
// The most channels libswresample mixes.
constexpr int kMaxMixChannels = 64;

// FFmpeg's own log would add lines of its own to the program's one-line messages.
void QuietLibraries() {
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
}

// Output channel k is the mean of the input channels i with i mod outCount = k: the same
// channels pass for as many out as in, all are averaged for mono, and for stereo the even
// channels go left and the odd ones right, as channels come in pairs. Mixed in floating point,
// so that equal channels come out as they went in.
int SetChannelNumberMix(SwrContext* swr, int inCount, int outCount) {
    if (inCount < 1 || outCount < 1 || inCount > kMaxMixChannels || outCount > kMaxMixChannels)
        return AVERROR(EINVAL);
    std::vector<double> matrix(static_cast<size_t>(inCount) * static_cast<size_t>(outCount), 0.0);
    for (int k = 0; k < outCount; ++k) {
        const int sources = k < inCount ? (inCount - k + outCount - 1) / outCount : 0;
        for (int i = k; i < inCount; i += outCount)
            matrix[static_cast<size_t>(k) * static_cast<size_t>(inCount) + static_cast<size_t>(i)] =
                1.0 / sources;
        if (sources == 0) // more out than in: the extra ones repeat the input's channels
            matrix[static_cast<size_t>(k) * static_cast<size_t>(inCount) +
                   static_cast<size_t>(k % inCount)] = 1.0;
    }
    const int r = av_opt_set_sample_fmt(swr, "internal_sample_fmt", AV_SAMPLE_FMT_FLTP, 0);
    if (r < 0) return r;
    return swr_set_matrix(swr, matrix.data(), inCount);
}

} // namespace

void MediaLayoutOf(const AVChannelLayout& given, AVChannelLayout& out) {
    if (given.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&given) == 0)
        av_channel_layout_default(&out, given.nb_channels);
    else
        av_channel_layout_copy(&out, &given);
}

QString MediaErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

TMediaSource::TMediaSource() {
    QuietLibraries();
}

TMediaSource::~TMediaSource() {
    av_frame_free(&frame_);
    av_frame_free(&ahead_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
}

bool TMediaSource::IsStream(const QString& path) {
    if (path == QLatin1String("-")) return true;
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

QString TMediaSource::Open(const QString& path) {
    // Local files only: a name that looks like a protocol ("http:", "concat:") is a file
    // name, and no format may open another protocol on the file's behalf. Standard input
    // alone is read through the pipe protocol.
    QByteArray url, protocol = "file";
    const bool streamed = IsStream(path);
    if (path == QLatin1String("-")) {
        if (::isatty(STDIN_FILENO))
            return QStringLiteral("standard input is a terminal: give a sound file, or send a "
                                  "sound into it ('sox ... -t wav - | lumitone-render -')");
        url = "pipe:0";
        protocol = "pipe";
    } else {
        const QFileInfo info(path);
        if (info.isDir()) return QStringLiteral("is a folder, not a sound file");
        url = "file:" + QFile::encodeName(info.absoluteFilePath());
        struct stat st {};
        const bool there = ::stat(QFile::encodeName(path).constData(), &st) == 0;
        if (there && !streamed && !S_ISREG(st.st_mode))
            return QStringLiteral("is a device, not a sound file or a stream");
        // A FIFO is read as it comes (its writer may not have started yet); a file is
        // checked first.
        if (!streamed) {
            QFile probe(path);
            if (!probe.open(QIODevice::ReadOnly))
                return QStringLiteral("cannot open: %1").arg(probe.errorString());
            if (probe.size() == 0) return QStringLiteral("is empty");
        }
    }

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", protocol.constData(), 0);
    int r = avformat_open_input(&format_, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (r == AVERROR_EOF && streamed) return QStringLiteral("is empty");
    if (r < 0)
        return QStringLiteral("not a sound or video file that can be read (%1)")
            .arg(MediaErrorText(r));
    r = avformat_find_stream_info(format_, nullptr);
    if (r < 0) return QStringLiteral("the streams cannot be read (%1)").arg(MediaErrorText(r));

    const AVCodec* codec = nullptr;
    r = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (r == AVERROR_DECODER_NOT_FOUND) {
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            const AVCodecParameters* p = format_->streams[i]->codecpar;
            if (p->codec_type == AVMEDIA_TYPE_AUDIO)
                return QStringLiteral("the sound track is coded as %1, which this FFmpeg build "
                                      "cannot decode")
                    .arg(QString::fromUtf8(avcodec_get_name(p->codec_id)));
        }
    }
    if (r < 0) return QStringLiteral("has no sound track");
    stream_ = r;
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (static_cast<int>(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;

    AVStream* stream = format_->streams[stream_];
    // The stated end: the stream's own length, else the file's (Matroska states only that).
    if (format_->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            end_ =
                (stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0) + stream->duration;
        else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
            end_ = av_rescale_q((format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0) +
                                    format_->duration,
                                AVRational{1, AV_TIME_BASE}, stream->time_base);
    }
    decoder_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    ahead_ = av_frame_alloc();
    if (!decoder_ || !packet_ || !frame_ || !ahead_) return QStringLiteral("out of memory");
    r = avcodec_parameters_to_context(decoder_, stream->codecpar);
    if (r >= 0) {
        decoder_->pkt_timebase = stream->time_base;
        r = avcodec_open2(decoder_, codec, nullptr);
    }
    if (r < 0)
        return QStringLiteral("the sound track's decoder (%1) cannot start (%2)")
            .arg(QString::fromUtf8(codec->name), MediaErrorText(r));
    return {};
}

double TMediaSource::Duration() const {
    if (!format_ || stream_ < 0) return 0;
    const AVStream* stream = format_->streams[stream_];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
        return static_cast<double>(format_->duration) / AV_TIME_BASE;
    return 0;
}

const AVFrame* TMediaSource::Next() {
    if (!decoder_) return nullptr;
    if (!started_) {
        started_ = true;
        haveAhead_ = Decode(ahead_);
    }
    if (!haveAhead_) return nullptr;
    std::swap(frame_, ahead_);
    haveAhead_ = Decode(ahead_);
    if (!haveAhead_ && end_ != AV_NOPTS_VALUE) {
        // The last frame: its samples past the stated end are the coder's padding. Only this
        // frame is cut, so a header that understates the length costs a frame at most.
        const int64_t pts = frame_->best_effort_timestamp;
        if (pts != AV_NOPTS_VALUE) {
            const int64_t inside = av_rescale_q(end_ - pts, decoder_->pkt_timebase,
                                                AVRational{1, frame_->sample_rate});
            if (inside <= 0) return nullptr;
            if (inside < frame_->nb_samples) frame_->nb_samples = static_cast<int>(inside);
        }
    }
    return frame_;
}

bool TMediaSource::Decode(AVFrame* into) {
    for (;;) {
        int r = avcodec_receive_frame(decoder_, into);
        if (r == 0) {
            if (into->sample_rate < kMinRate || into->sample_rate > kMaxRate ||
                into->ch_layout.nb_channels < 1 || into->nb_samples < 1) {
                ++damaged_;
                continue;
            }
            return true;
        }
        if (r == AVERROR_EOF) return false;
        if (r != AVERROR(EAGAIN)) ++damaged_;
        if (draining_) return false;
        r = av_read_frame(format_, packet_);
        if (r < 0) {
            if (r != AVERROR_EOF) readError_ = MediaErrorText(r);
            draining_ = true;
            avcodec_send_packet(decoder_, nullptr);
            continue;
        }
        if (packet_->stream_index == stream_) {
            r = avcodec_send_packet(decoder_, packet_);
            if (r < 0 && r != AVERROR(EAGAIN)) ++damaged_;
        }
        av_packet_unref(packet_);
    }
}

TSoundConverter::TSoundConverter(AVSampleFormat format, int rate, const AVChannelLayout& layout)
    : format_(format), rate_(rate) {
    av_channel_layout_copy(&layout_, &layout);
}

TSoundConverter::~TSoundConverter() {
    swr_free(&swr_);
    if (planes_) av_freep(&planes_[0]);
    av_freep(&planes_);
    av_channel_layout_uninit(&layout_);
    av_channel_layout_uninit(&inLayout_);
}

bool TSoundConverter::Reserve(int count) {
    if (count <= capacity_) return true;
    if (planes_) av_freep(&planes_[0]);
    av_freep(&planes_);
    capacity_ = 0;
    if (av_samples_alloc_array_and_samples(&planes_, nullptr, layout_.nb_channels, count, format_,
                                           0) < 0)
        return false;
    capacity_ = count;
    return true;
}

QString TSoundConverter::Drain(const TSoundSink& sink) {
    for (;;) {
        const int room = swr_get_out_samples(swr_, 0);
        if (room <= 0) return {};
        if (!Reserve(room)) return QStringLiteral("out of memory");
        const int got = swr_convert(swr_, planes_, capacity_, nullptr, 0);
        if (got < 0) return MediaErrorText(got);
        if (got == 0) return {};
        sink(planes_, got);
    }
}

QString TSoundConverter::Convert(const AVFrame* frame, const TSoundSink& sink) {
    if (!frame) return swr_ ? Drain(sink) : QString();
    AVChannelLayout in{};
    MediaLayoutOf(frame->ch_layout, in);
    const auto inFormat = static_cast<AVSampleFormat>(frame->format);
    if (!swr_ || inFormat != inFormat_ || frame->sample_rate != inRate_ ||
        av_channel_layout_compare(&in, &inLayout_) != 0) {
        if (swr_) {
            const QString error = Drain(sink);
            swr_free(&swr_);
            if (!error.isEmpty()) {
                av_channel_layout_uninit(&in);
                return error;
            }
        }
        int r = swr_alloc_set_opts2(&swr_, &layout_, format_, rate_, &in, inFormat,
                                    frame->sample_rate, 0, nullptr);
        if (r >= 0) r = swr_init(swr_);
        if (r < 0 && av_channel_layout_compare(&in, &layout_) != 0) {
            // A layout whose speakers libswresample cannot place (channels of no stated
            // order, more than it knows): mixed by channel number instead.
            swr_free(&swr_);
            r = swr_alloc_set_opts2(&swr_, &layout_, format_, rate_, &in, inFormat,
                                    frame->sample_rate, 0, nullptr);
            if (r >= 0) r = SetChannelNumberMix(swr_, in.nb_channels, layout_.nb_channels);
            if (r >= 0) r = swr_init(swr_);
        }
        if (r < 0) {
            swr_free(&swr_);
            av_channel_layout_uninit(&in);
            return QStringLiteral("the sound cannot be converted (%1)").arg(MediaErrorText(r));
        }
        inFormat_ = inFormat;
        inRate_ = frame->sample_rate;
        av_channel_layout_uninit(&inLayout_);
        inLayout_ = in; // takes over what in holds
    } else {
        av_channel_layout_uninit(&in);
    }
    const int room = swr_get_out_samples(swr_, frame->nb_samples);
    if (room < 0) return MediaErrorText(room);
    if (!Reserve(room)) return QStringLiteral("out of memory");
    const int got =
        swr_convert(swr_, planes_, capacity_, const_cast<const uint8_t**>(frame->extended_data),
                    frame->nb_samples);
    if (got < 0) return MediaErrorText(got);
    if (got > 0) sink(planes_, got);
    return {};
}
