// The sound track of a media file, decoded with FFmpeg's libraries: the demuxer, the decoder
// of the best sound stream (every other stream is discarded), and a converter that brings
// the decoded frames to one sample format, rate and channel layout. Internal to the platform
// layer: it is the one place FFmpeg types appear, shared by the mono reader (TMediaSound)
// and the video writer (TMediaWriter); nothing outside platform/ includes this header.
// Media files come from outside: only local files are opened (no protocol, playlist or
// network access), damaged packets are skipped and counted, and the decoded frames may
// change format mid-stream (the converter follows). Where the header states the track's
// length (not estimated from the bit rate), the decoded sound ends there: a coded track's
// last frame is padded beyond its end, which the header leaves out. Any single thread, one at a
// time.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

// FFmpeg's text for an error code.
QString MediaErrorText(int code);

// out := given, or the default layout of given's channel count when its order is not stated.
void MediaLayoutOf(const AVChannelLayout& given, AVChannelLayout& out);

class TMediaSource {
public:
    TMediaSource();
    ~TMediaSource();
    TMediaSource(const TMediaSource&) = delete;
    TMediaSource& operator=(const TMediaSource&) = delete;

    // True for a path read as a stream, once from its start to its end: "-" (standard
    // input) and a FIFO.
    static bool IsStream(const QString& path);

    // Opens path's best sound stream and its decoder. Returns an empty string on success,
    // otherwise what is wrong, one line without the file name. A stream is read as it
    // comes: a FIFO waits for its writer here.
    QString Open(const QString& path);

    // The next decoded frame, valid until the next call; nullptr at the end of the stream.
    const AVFrame* Next();

    const AVCodecContext* Decoder() const { return decoder_; }
    // The sound track's length in seconds from the container's header; 0 when not stated.
    double Duration() const;
    // Packets the decoder rejected (skipped), and the read error that ended the stream early
    // (empty when it ended at its end).
    int64_t DamagedPackets() const { return damaged_; }
    const QString& ReadError() const { return readError_; }

private:
    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVPacket* packet_ = nullptr;
    // Decodes the next frame into into; false at the end of the stream.
    bool Decode(AVFrame* into);

    AVFrame* frame_ = nullptr; // handed out
    AVFrame* ahead_ = nullptr; // decoded one ahead, to know which frame is the last
    bool started_ = false, haveAhead_ = false;
    int stream_ = -1;
    int64_t end_ = AV_NOPTS_VALUE; // where the track ends as its header states, stream time
    bool draining_ = false;        // the end was reached and the decoder is being flushed
    int64_t damaged_ = 0;
    QString readError_;
};

// Where converted samples go: planes (one per channel for a planar format, else one),
// count samples in each.
using TSoundSink = std::function<void(const uint8_t* const* planes, int count)>;

// Converts decoded frames to one format, rate and layout (libswresample), set up again
// whenever the input's format, rate or layout changes; what the old setup still held is
// drained into the sink first, so no sample is lost at a change. A layout whose speakers
// libswresample cannot place (no stated order, as a WAV file of 9 channels has) is mixed by
// channel number: output channel k is the mean of the input channels i with i mod outputs
// = k (for stereo: even channels left, odd ones right), up to 64 channels.
class TSoundConverter {
public:
    TSoundConverter(AVSampleFormat format, int rate, const AVChannelLayout& layout);
    ~TSoundConverter();
    TSoundConverter(const TSoundConverter&) = delete;
    TSoundConverter& operator=(const TSoundConverter&) = delete;

    // Converts frame, or with nullptr drains what the converter still holds, and hands the
    // output to sink. Returns an error text, empty on success.
    QString Convert(const AVFrame* frame, const TSoundSink& sink);

    int Rate() const { return rate_; }
    const AVChannelLayout& Layout() const { return layout_; }

private:
    QString Drain(const TSoundSink& sink);
    // Makes the output planes hold at least count samples; false when memory ran out.
    bool Reserve(int count);

    AVSampleFormat format_;
    int rate_;
    AVChannelLayout layout_{};
    SwrContext* swr_ = nullptr;
    AVSampleFormat inFormat_ = AV_SAMPLE_FMT_NONE;
    int inRate_ = 0;
    AVChannelLayout inLayout_{};
    uint8_t** planes_ = nullptr;
    int capacity_ = 0;
};
