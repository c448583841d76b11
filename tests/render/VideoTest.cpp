// End-to-end tests of lumitone-render's sound files and videos: inputs are made with ffmpeg
// in a temporary folder, and what the renderer writes is read back with ffprobe and ffmpeg,
// which know nothing of the renderer.
#include "app/ConfigRecord.h"
#include "app/ConfigStore.h"
#include "platform/Yuv420.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WavBuilder.h"
#include "tools/render/ProgressBar.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double kFrame = 1.0 / 30;

struct Outcome {
    int exitCode = -1;
    QString err;
    QByteArray out;
    int lines() const { return static_cast<int>(out.count('\n')); }
};

// A sound that moves the pattern: the pitch steps up three times a second and the level
// alternates between loud and quiet four times a second.
const char kMusic[] = "0.6*sin(2*PI*(180+90*floor(t*3))*t)*(0.25+0.75*mod(floor(t*4),2))";

class Video : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString Path(const QString& name) const { return dir.filePath(name); }

    static Outcome Run(const QString& program, const QStringList& args, const QString& cwd) {
        const testsupport::ProcessResult p = testsupport::RunProcess(
            program, args, 120000, QProcessEnvironment::systemEnvironment(), cwd);
        EXPECT_FALSE(p.err.startsWith(QStringLiteral("timed out"))) << program.toStdString();
        return Outcome{p.exitCode, p.err, p.output};
    }
    Outcome Render(const QStringList& args) const {
        return Run(QStringLiteral(LUMITONE_RENDER), args, dir.path());
    }
    // Runs ffmpeg (quiet, overwriting) and returns its standard output.
    QByteArray Ffmpeg(const QStringList& args) const {
        const Outcome r =
            Run("ffmpeg", QStringList{"-v", "error", "-nostdin", "-y"} + args, dir.path());
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString() << ": " << r.err.toStdString();
        return r.out;
    }
    QJsonObject Probe(const QString& file, const QStringList& what) const {
        const Outcome r =
            Run("ffprobe", QStringList{"-v", "error", "-of", "json"} + what + QStringList{file},
                dir.path());
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out).object();
    }
    // Makes NAME from an ffmpeg sound expression: seconds long, at rate, in channels.
    QString Sound(const QString& name, const QString& expression, double seconds, int rate,
                  int channels, const QStringList& codec = {}) const {
        Ffmpeg(QStringList{
                   "-f", "lavfi", "-i",
                   QStringLiteral("aevalsrc='%1':s=%2:d=%3").arg(expression).arg(rate).arg(seconds),
                   "-ac", QString::number(channels)} +
               codec + QStringList{Path(name)});
        return Path(name);
    }
    QStringList Entries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
};

struct Span {
    double start = 1e9, end = -1e9;
    double length() const { return end - start; }
};

// Each stream's first and last moment, from its packets' times.
std::map<int, Span> Spans(const QJsonObject& probe) {
    std::map<int, Span> spans;
    for (const QJsonValue v : probe["packets"].toArray()) {
        const QJsonObject p = v.toObject();
        const double pts = p["pts_time"].toString().toDouble();
        const double duration = p["duration_time"].toString().toDouble();
        Span& s = spans[p["stream_index"].toInt()];
        s.start = std::min(s.start, pts);
        s.end = std::max(s.end, pts + duration);
    }
    return spans;
}

// A stream's length as its container states it: MP4 in the stream, Matroska in a tag.
double StatedDuration(const QJsonObject& stream) {
    if (stream.contains("duration")) return stream["duration"].toString().toDouble();
    const QStringList hms =
        stream["tags"].toObject()["DURATION"].toString().split(QLatin1Char(':'));
    if (hms.size() != 3) return -1;
    return hms[0].toDouble() * 3600 + hms[1].toDouble() * 60 + hms[2].toDouble();
}

TEST_F(Video, FormatsGiveOneH264AndOneAacStreamOfTheInputsLength) {
    constexpr double kSeconds = 3.0;
    const struct {
        const char* input;
        int rate, channels;
        QStringList codec;
        int videoRate; // of the sound in the video
    } inputs[] = {
        {"music.flac", 44100, 2, {"-c:a", "flac"}, 44100},
        {"music.mp3", 44100, 2, {"-c:a", "libmp3lame", "-b:a", "192k"}, 44100},
        {"music48k.wav", 48000, 2, {"-c:a", "pcm_s16le"}, 48000},
        {"surround.flac", 48000, 6, {"-c:a", "flac"}, 48000}, // 5.1 with side speakers
        {"mono22k.ogg", 22050, 1, {"-c:a", "libvorbis"}, 44100},
        {"music.opus", 48000, 2, {"-c:a", "libopus"}, 48000},
        {"music.m4a", 44100, 2, {"-c:a", "aac"}, 44100},
        // The sound track of a video (made by an earlier row): its pictures are not read.
        {"music.flac.mkv", 44100, 2, {}, 44100},
    };
    for (const auto& in : inputs) {
        const QString input =
            in.codec.isEmpty() ? Path(in.input)
                               : Sound(in.input, kMusic, kSeconds, in.rate, in.channels, in.codec);
        const double seconds =
            Probe(input, {"-show_format"})["format"].toObject()["duration"].toString().toDouble();
        for (const char* container : {"mp4", "mkv"}) {
            SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(in.input, container).toStdString());
            const QString out = Path(QStringLiteral("%1.%2").arg(in.input, container));
            const Outcome r = Render({"--seed", "1", "--size", "320x240", "--video", out, input});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_TRUE(r.err.isEmpty())
                << "no progress bar off a terminal: " << r.err.toStdString();
            // Whole buffers of the sound at 44100 Hz (the resampler may end one sample short).
            const int buffers = static_cast<int>(seconds * 44100) / 1470;
            EXPECT_GE(r.lines(), buffers - 1);
            EXPECT_LE(r.lines(), buffers);

            const QJsonObject probe =
                Probe(out, {"-count_frames", "-show_streams", "-show_packets", "-show_format"});
            const QJsonArray streams = probe["streams"].toArray();
            ASSERT_EQ(streams.size(), 2);
            int videoIndex = -1, audioIndex = -1;
            for (const QJsonValue v : streams) {
                const QJsonObject s = v.toObject();
                if (s["codec_type"] == "video") {
                    videoIndex = s["index"].toInt();
                    EXPECT_EQ(s["codec_name"], "h264");
                    EXPECT_EQ(s["width"], 320);
                    EXPECT_EQ(s["height"], 240);
                    EXPECT_EQ(s["pix_fmt"], "yuv420p");
                    // How the pictures were converted, for players to turn them back.
                    EXPECT_EQ(s["color_space"], "bt709");
                    EXPECT_EQ(s["color_range"], "tv");
                    EXPECT_EQ(s["chroma_location"], "center");
                    EXPECT_EQ(s["r_frame_rate"], "30/1");
                    EXPECT_EQ(s["nb_read_frames"].toString().toInt(), r.lines())
                        << "one frame per buffer";
                } else {
                    audioIndex = s["index"].toInt();
                    EXPECT_EQ(s["codec_type"], "audio");
                    EXPECT_EQ(s["codec_name"], "aac");
                    EXPECT_EQ(s["channels"], in.channels)
                        << "the input's own sound, not the mono mix";
                    EXPECT_EQ(s["sample_rate"].toString().toInt(), in.videoRate);
                }
            }
            ASSERT_GE(videoIndex, 0);
            ASSERT_GE(audioIndex, 0);
            for (const QJsonValue v : streams)
                EXPECT_NEAR(StatedDuration(v.toObject()), seconds, kFrame)
                    << v.toObject()["codec_type"].toString().toStdString();
            EXPECT_NEAR(probe["format"].toObject()["duration"].toString().toDouble(), seconds,
                        kFrame);
            const auto spans = Spans(probe);
            EXPECT_NEAR(spans.at(videoIndex).length(), r.lines() * kFrame, 1e-3);
            EXPECT_NEAR(streams[videoIndex].toObject()["start_time"].toString().toDouble(),
                        streams[audioIndex].toObject()["start_time"].toString().toDouble(), kFrame)
                << "both streams start together";
        }
    }
}

TEST_F(Video, LosslessFormatsGiveTheLinesOfTheWav) {
    // The same 16-bit samples at 44100 Hz in other formats go through FFmpeg's decoders and
    // the resampler, and must come out sample for sample (the lines are the analysis).
    // Left and right differ, so a mix other than (L + R) div 2 changes the lines.
    const QString stereo =
        Sound("stereo.wav", QString(kMusic) + "|0.7*sin(2*PI*523*t)*mod(floor(t*5),2)", 2, 44100, 2,
              {"-c:a", "pcm_s16le"});
    const QString mono = Sound("mono.wav", kMusic, 2, 44100, 1, {"-c:a", "pcm_s16le"});
    const Outcome stereoLines = Render({stereo});
    const Outcome monoLines = Render({mono});
    ASSERT_EQ(stereoLines.exitCode, 0);
    ASSERT_EQ(monoLines.exitCode, 0);
    ASSERT_EQ(stereoLines.lines(), 60);
    const struct {
        const char* name;
        const QString* from;
        const Outcome* expected;
        QStringList codec;
    } cases[] = {
        {"stereo.flac", &stereo, &stereoLines, {"-c:a", "flac"}},
        {"stereo-float.wav", &stereo, &stereoLines, {"-c:a", "pcm_f32le"}},
        {"stereo-24.wav", &stereo, &stereoLines, {"-c:a", "pcm_s24le"}},
        {"stereo.aiff", &stereo, &stereoLines, {"-c:a", "pcm_s16be"}},
        {"mono.flac", &mono, &monoLines, {"-c:a", "flac"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ffmpeg(QStringList{"-i", *c.from} + c.codec + QStringList{Path(c.name)});
        const Outcome r = Render({Path(c.name)});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, c.expected->out);
    }
}

// A configuration whose line width follows the sound strongly: XVIII, line width up to 20,
// a short trail, so that a loud, busy buffer draws thick lines over a nearly black picture.
void WriteResponsiveConfig(const QString& path) {
    TConfigStore store;
    store.CreateDefaultConfig();
    TConfigRecord& r = store.ConfigList[0];
    r.Symmetry = 10;
    r.LineWidth = 20;
    r.FigurePresets[fkLines].Trail = 2;
    store.FileName = path;
    EXPECT_TRUE(store.SaveConfigs());
}

// Lit pixels (grey level above 60) of each w x h grey frame in frames.
std::vector<int> LitPixels(const QByteArray& frames, int w, int h) {
    std::vector<int> lit;
    const qsizetype size = qsizetype{w} * h;
    for (qsizetype at = 0; at + size <= frames.size(); at += size) {
        int n = 0;
        for (qsizetype i = at; i < at + size; ++i) n += static_cast<uint8_t>(frames[i]) > 60;
        lit.push_back(n);
    }
    return lit;
}

TEST_F(Video, TheFlashOfAClickComesWithinOneFrameOfTheClick) {
    WriteResponsiveConfig(Path("responsive.cng"));
    // One second and a bit of silence, then a fifth of a second of a loud square wave (20
    // samples a period at 44100 Hz), then silence. 1.013 s is not on a buffer's boundary.
    constexpr double kClick = 1.013;
    const QString click = QStringLiteral("if(between(t,%1,%2),0.6*(2*gt(mod(t*2205,1),0.5)-1),0)")
                              .arg(kClick)
                              .arg(kClick + 0.2);
    const struct {
        const char* input;
        int rate;
        QStringList codec;
        const char* video;
    } cases[] = {
        {"click48k.wav", 48000, {"-c:a", "pcm_s16le"}, "click-wav.mp4"},
        {"click.mp3", 44100, {"-c:a", "libmp3lame", "-b:a", "256k"}, "click-mp3.mkv"},
        {"click.flac", 44100, {"-c:a", "flac"}, "click-flac.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.video);
        const QString input = Sound(c.input, click, 2, c.rate, 2, c.codec);
        const Outcome r = Render({"--config", Path("responsive.cng"), "--seed", "4", "--size",
                                  "160x120", "--video", Path(c.video), input});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

        // The click's time in the video: where its sound track first gets loud.
        const QJsonObject probe = Probe(Path(c.video), {"-show_streams", "-show_frames"});
        double audioStart = 0;
        std::vector<double> frameTimes;
        for (const QJsonValue v : probe["streams"].toArray())
            if (v.toObject()["codec_type"] == "audio")
                audioStart = v.toObject()["start_time"].toString().toDouble();
        for (const QJsonValue v : probe["frames"].toArray())
            if (v.toObject()["media_type"] == "video")
                frameTimes.push_back(v.toObject()["pts_time"].toString().toDouble());
        const QByteArray pcm = Ffmpeg(
            {"-i", Path(c.video), "-map", "0:a", "-ac", "1", "-ar", "44100", "-f", "s16le", "-"});
        const auto* s = reinterpret_cast<const int16_t*>(pcm.constData());
        qsizetype onset = 0;
        const qsizetype count = pcm.size() / 2;
        while (onset < count && std::abs(s[onset]) < 8000) ++onset;
        ASSERT_LT(onset, count) << "the click is in the sound track";
        const double clickTime = audioStart + static_cast<double>(onset) / 44100;
        ASSERT_FALSE(frameTimes.empty());
        EXPECT_NEAR(clickTime - frameTimes[0], kClick, 0.005)
            << "the sound keeps its place against the pictures";

        // The first bright frame: many more lit pixels than any frame of the silence.
        const std::vector<int> lit =
            LitPixels(Ffmpeg({"-i", Path(c.video), "-map", "0:v", "-fps_mode", "passthrough", "-f",
                              "rawvideo", "-pix_fmt", "gray", "-"}),
                      160, 120);
        ASSERT_EQ(lit.size(), frameTimes.size());
        int quiet = 0;
        size_t k = 0;
        for (; k < lit.size() && frameTimes[k] < clickTime - 3 * kFrame; ++k)
            quiet = std::max(quiet, lit[k]);
        while (k < lit.size() && lit[k] < 3 * quiet + 200) ++k;
        ASSERT_LT(k, lit.size()) << "a bright frame follows the click";
        EXPECT_NEAR(frameTimes[k], clickTime, kFrame)
            << "frame " << k << " lit " << lit[k] << " quiet " << quiet;
    }
}

TEST_F(Video, FramesMatchThePngFramesOfTheSameRun) {
    const QString input = Sound("music.flac", kMusic, 2, 44100, 2, {"-c:a", "flac"});
    for (const char* container : {"mp4", "mkv"}) {
        SCOPED_TRACE(container);
        const QString frames = Path(QStringLiteral("frames-%1").arg(container));
        const QString out = Path(QStringLiteral("psnr.%1").arg(container));
        const Outcome r =
            Render({"--seed", "2", "--size", "320x240", "--frames", frames, "--video", out, input});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Compared in the video's own form (4:2:0, BT.709, limited range): the PNG frames are
        // brought there by FFmpeg's scaler, so what is measured is what the encoding lost.
        // A frame shifted by one would fall far below the bar: the pattern moves every frame.
        const QString log = Path(QStringLiteral("psnr-%1.log").arg(container));
        // Frame by frame (numbered anew in one time base: Matroska's milliseconds would put
        // a frame a fraction early) while both have frames.
        const QString graph =
            QStringLiteral("[1:v]scale=out_color_matrix=bt709:out_range=tv,format=yuv420p,"
                           "settb=1/30,setpts=N[png];[0:v]settb=1/30,setpts=N[video];"
                           "[video][png]psnr=shortest=1:stats_file=%1")
                .arg(log);
        const Outcome psnr = Run("ffmpeg",
                                 {"-nostdin", "-i", out, "-framerate", "30", "-i",
                                  frames + "/frame-%06d.png", "-lavfi", graph, "-f", "null", "-"},
                                 dir.path());
        ASSERT_EQ(psnr.exitCode, 0) << psnr.err.toStdString();
        QFile stats(log);
        ASSERT_TRUE(stats.open(QIODevice::ReadOnly));
        const QStringList perFrame =
            QString::fromUtf8(stats.readAll()).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(perFrame.size(), r.lines()) << "every frame compared";
        double sum = 0, worst = 1e9;
        const QRegularExpression average(QStringLiteral("psnr_avg:([0-9.]+|inf)"));
        for (const QString& line : perFrame) {
            const auto m = average.match(line);
            ASSERT_TRUE(m.hasMatch()) << line.toStdString();
            const double db = m.captured(1) == "inf" ? 100 : m.captured(1).toDouble();
            sum += db;
            worst = std::min(worst, db);
        }
        EXPECT_GE(sum / static_cast<double>(perFrame.size()), 40);
        EXPECT_GE(worst, 36) << "no frame is far off";
    }
}

// The video converts only the parts of each picture that changed since the picture it
// reuses; a lossless video of the same run's frames holds each PNG frame exactly as it comes
// out converted whole, for a pattern that changes little of each picture (the built-in one)
// and one that changes most of it (wide curves in 18 copies with a long trail).
TEST_F(Video, LosslessFramesAreThePicturesConvertedWhole) {
    const QString input = Sound("music.wav", kMusic, 2, 44100, 1, {"-c:a", "pcm_s16le"});
    {
        TConfigStore store;
        store.CreateDefaultConfig();
        TConfigRecord& r = store.ConfigList[0];
        r.FigureKind = fkCurves;
        r.Symmetry = 10;
        r.FigurePresets[fkCurves].Closed = 1;
        r.FigurePresets[fkCurves].Trail = 100;
        r.FixedLineWidth = 1;
        r.LineWidth = 20;
        store.FileName = Path("curves.cng");
        ASSERT_TRUE(store.SaveConfigs());
    }
    constexpr int kW = 640, kH = 360;
    for (const QString& config : {QString(), Path("curves.cng")}) {
        SCOPED_TRACE(config.isEmpty() ? "built-in" : "wide curves");
        const QString frames = Path(config.isEmpty() ? "built-in" : "curves");
        const QString out = frames + ".mkv";
        QStringList args = {"--seed",    "3",        "--size", "640x360", "--crf", "0",  "--preset",
                            "ultrafast", "--frames", frames,   "--video", out,     input};
        if (!config.isEmpty()) args = QStringList{"--config", config} + args;
        const Outcome r = Render(args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QByteArray video = Ffmpeg({"-i", out, "-map", "0:v", "-fps_mode", "passthrough", "-f",
                                         "rawvideo", "-pix_fmt", "yuv420p", "-"});
        const qsizetype frameBytes = kW * kH * 3 / 2;
        ASSERT_EQ(video.size(), frameBytes * r.lines());
        std::vector<uint8_t> expected(static_cast<size_t>(frameBytes));
        int wrongFrames = 0;
        for (int k = 0; k < r.lines(); ++k) {
            const QImage png =
                QImage(QStringLiteral("%1/frame-%2.png").arg(frames).arg(k + 1, 6, 10, QChar('0')))
                    .convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(png.size(), QSize(kW, kH)) << "frame " << k + 1;
            ConvertToYuv420(png.constBits(), png.bytesPerLine(), 0, 0, kW, kH,
                            {expected.data(), expected.data() + kW * kH,
                             expected.data() + kW * kH * 5 / 4, kW, kW / 2, kW / 2});
            wrongFrames += std::memcmp(expected.data(), video.constData() + frameBytes * k,
                                       static_cast<size_t>(frameBytes)) != 0;
        }
        EXPECT_EQ(wrongFrames, 0) << "of " << r.lines();
    }
}

// Any channel count goes into the video: as it is where the AAC encoder takes it (up to 16
// channels of named speakers), else mixed to stereo with one line saying so.
TEST_F(Video, ManyChannelsAreKeptOrMixedToStereo) {
    const struct {
        int channels;
        int inVideo;
    } cases[] = {{7, 7}, {9, 2}, {16, 16}, {17, 2}, {24, 2}, {64, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        std::vector<int16_t> all;
        for (int i = 0; i < 44100 / 2; ++i)
            all.insert(all.end(), static_cast<size_t>(c.channels),
                       static_cast<int16_t>(i % 100 < 50 ? 6000 : -6000));
        const QString input = QStringLiteral("c%1.wav").arg(c.channels);
        {
            QFile f(Path(input));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(wavtest::Wav(all, c.channels));
        }
        const QString video = QStringLiteral("c%1.mkv").arg(c.channels);
        const QStringList before = Entries();
        const Outcome r =
            Render({"--size", "64x48", "--preset", "ultrafast", "--video", video, input});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.lines(), 15);
        if (c.inVideo == c.channels) {
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        } else {
            EXPECT_EQ(r.err,
                      QStringLiteral("lumitone-render: %1: the sound's %2 channels are mixed "
                                     "to stereo for the video: the AAC encoder does not "
                                     "take them as they are\n")
                          .arg(video)
                          .arg(c.channels));
        }
        QStringList expected = before + QStringList{video};
        expected.sort();
        EXPECT_EQ(Entries(), expected) << "no part file left";
        const QJsonArray streams = Probe(Path(video), {"-show_streams"})["streams"].toArray();
        ASSERT_EQ(streams.size(), 2);
        EXPECT_EQ(streams[1].toObject()["codec_name"].toString(), "aac");
        EXPECT_EQ(streams[1].toObject()["channels"].toInt(), c.inVideo);
        // The sound decodes whole: about half a second of it.
        EXPECT_NEAR(StatedDuration(streams[1].toObject()), 0.5, 0.05);
    }
}

// Coded sound through standard input or a FIFO gives the lines of the same file.
TEST_F(Video, CodedSoundThroughAStreamGivesTheLinesOfTheFile) {
    const QString fifo = Path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& name :
         {QStringLiteral("music.flac"), QStringLiteral("music.mp3"), QStringLiteral("music.ogg")}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = Sound(name, kMusic, 2, 44100, 2);
        const Outcome fromFile = Render({file});
        ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err.toStdString();
        ASSERT_EQ(fromFile.lines(), 60);

        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.setStandardInputFile(file); // a file as standard input is read as a stream too
        p.start(QStringLiteral(LUMITONE_RENDER), {"-"});
        ASSERT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(p.readAllStandardOutput(), fromFile.out);

        QProcess writer; // opens the FIFO for writing once the renderer opens it for reading
        writer.start(QStringLiteral("sh"), {"-c", "cat \"$0\" > \"$1\"", file, fifo});
        ASSERT_TRUE(writer.waitForStarted());
        const Outcome fromFifo = Render({fifo});
        EXPECT_TRUE(writer.waitForFinished(20000));
        EXPECT_EQ(fromFifo.exitCode, 0) << fromFifo.err.toStdString();
        EXPECT_EQ(fromFifo.out, fromFile.out);
    }
}

TEST_F(Video, UnusableInputsAndOutputsAreOneLineAndExitTwo) {
    const QString music = Sound("music.flac", kMusic, 1, 44100, 2, {"-c:a", "flac"});
    {
        QFile empty(Path("empty.mp3"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        QFile garbage(Path("garbage.ogg"));
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        QByteArray noise(20000, 0);
        for (qsizetype i = 0; i < noise.size(); ++i)
            noise[i] = static_cast<char>((i * 7919 + i / 13) & 0xFF);
        garbage.write(noise);
        QFile plain(Path("notes.txt"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.write("not a folder\n");
    }
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:duration=0.5", "-c:v", "mpeg4",
            Path("silent-film.mkv")});
    Sound("short.flac", "0.5*sin(2*PI*440*t)", 0.02, 44100, 1, {"-c:a", "flac"});
    QDir(dir.path()).mkdir("sub");
    const QString clip = Path("clip.mp4");
    ASSERT_EQ(Render({"--size", "64x48", "--video", clip, music}).exitCode, 0);

    const struct {
        QStringList args;
        std::vector<QString> words;
    } cases[] = {
        {{"--video", "out.mp4", Path("empty.mp3")}, {"empty.mp3", "is empty"}},
        {{"--video", "out.mp4", Path("garbage.ogg")}, {"garbage.ogg", "not a sound or video"}},
        {{"--video", "out.mp4", Path("missing.flac")}, {"missing.flac", "cannot open"}},
        {{"--video", "out.mp4", Path("silent-film.mkv")}, {"silent-film.mkv", "no sound track"}},
        {{"--video", "out.mp4", Path("sub")}, {"sub", "folder"}},
        {{"--video", "out.avi", music}, {"out.avi", "unknown video extension", ".mkv"}},
        {{"--video", "out", music}, {"out", "extension"}},
        {{"--video", Path("nowhere/out.mkv"), music}, {"nowhere", "does not exist"}},
        {{"--video", Path("notes.txt/out.mkv"), music}, {"notes.txt", "does not exist"}},
        {{"--video", "/proc/out.mp4", music}, {"/proc", "cannot write"}},
        {{"--video", Path("sub"), music}, {"sub"}},
        {{"--video", clip, clip}, {"clip.mp4", "sound file itself"}},
        {{"--video", "out.mp4", "--crf", "52", music}, {"--crf", "0..51"}},
        {{"--video", "out.mp4", "--crf", "x", music}, {"--crf"}},
        {{"--video", "out.mp4", "--preset", "quick", music}, {"--preset", "veryfast"}},
        {{"--crf", "18", music}, {"--crf", "--video"}},
        {{"--video", "out.mp4", "--size", "321x240", music}, {"--size", "even"}},
        {{"--video"}, {"--video"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const QStringList before = Entries();
        QFile clipFile(clip);
        ASSERT_TRUE(clipFile.open(QIODevice::ReadOnly));
        const QByteArray clipBytes = clipFile.readAll();
        clipFile.close();
        const Outcome r =
            Render(QStringList{"--frames", "frames", "--save-config", "saved.cng"} + c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        for (const QString& w : c.words) EXPECT_TRUE(r.err.contains(w)) << r.err.toStdString();
        EXPECT_EQ(Entries(), before) << "nothing left behind";
        ASSERT_TRUE(clipFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(clipFile.readAll(), clipBytes) << "an existing video is untouched";
    }
    // Listening live is not rendered to a video (Qt may add notes of its own here: the capture
    // starts the widget application).
    const Outcome capture = Render({"--video", "out.mp4", "--capture", "1"});
    EXPECT_EQ(capture.exitCode, 2);
    EXPECT_TRUE(capture.err.contains("--capture")) << capture.err.toStdString();
    EXPECT_TRUE(capture.out.isEmpty());
    // A sound shorter than one buffer makes no frame, hence no video.
    const QStringList before = Entries();
    const Outcome shortSound = Render({"--video", "out.mp4", Path("short.flac")});
    EXPECT_EQ(shortSound.exitCode, 2);
    EXPECT_TRUE(shortSound.err.contains("short.flac") &&
                shortSound.err.contains("shorter than one buffer"))
        << shortSound.err.toStdString();
    EXPECT_EQ(Entries(), before);
}

TEST_F(Video, CtrlCEndsAPlayableVideoOfWhatWasRendered) {
    // Long enough that the render cannot end before it is interrupted.
    const QString input = Path("long.flac");
    Ffmpeg(
        {"-f", "lavfi", "-i", "sine=frequency=300:beep_factor=4:duration=600", "-ac", "2", input});
    const QString out = Path("stopped.mkv");
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(LUMITONE_RENDER), {"--size", "96x64", "--video", out, input});
    ASSERT_TRUE(p.waitForStarted());
    // Interrupt once the video has frames in it: its temporary file has grown.
    QElapsedTimer waited;
    waited.start();
    auto growing = [&] {
        for (const QFileInfo& f : QDir(dir.path()).entryInfoList({"stopped.mkv.*.part"}))
            if (f.size() > 20000) return true;
        return false;
    };
    while (!growing() && waited.elapsed() < 60000 && p.state() == QProcess::Running)
        p.waitForReadyRead(20);
    ASSERT_TRUE(growing()) << "the video is being written";
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const int lines = static_cast<int>(p.readAllStandardOutput().count('\n'));
    EXPECT_TRUE(err.contains("stopped after") && err.contains("stopped.mkv")) << err.toStdString();
    EXPECT_LT(lines, 600 * 30);
    EXPECT_EQ(QDir(dir.path()).entryList({"*.part"}), QStringList{}) << "no temporary file left";

    const QJsonObject probe = Probe(out, {"-count_frames", "-show_streams", "-show_packets"});
    const QJsonArray streams = probe["streams"].toArray();
    ASSERT_EQ(streams.size(), 2);
    const auto spans = Spans(probe);
    for (const QJsonValue v : streams) {
        const QJsonObject s = v.toObject();
        if (s["codec_type"] == "video") {
            EXPECT_EQ(s["nb_read_frames"].toString().toInt(), lines) << "every frame made is in";
        }
        // The sound ends with the pictures (to within the encoder's last frame).
        EXPECT_NEAR(spans.at(s["index"].toInt()).length(), lines * kFrame, 2 * kFrame);
    }
}

// Runs the renderer with standard error on a pseudo-terminal; returns what it showed there.
QByteArray RunOnTerminal(const QStringList& args, const QString& cwd, int& status) {
    int master = -1, slave = -1;
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 24;
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, slave, STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, master);
    std::vector<QByteArray> storage{QByteArray(LUMITONE_RENDER)};
    for (const QString& a : args) storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    const QByteArray here = QDir::currentPath().toLocal8Bit();
    EXPECT_EQ(chdir(cwd.toLocal8Bit().constData()), 0);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, LUMITONE_RENDER, &actions, nullptr, argv.data(), environ), 0);
    EXPECT_EQ(chdir(here.constData()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(slave);
    QByteArray shown;
    char buffer[4096];
    for (;;) {
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, 60000) <= 0) break;
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break; // the renderer closed its end
        shown.append(buffer, n);
    }
    close(master);
    waitpid(pid, &status, 0);
    return shown;
}

TEST_F(Video, ProgressBarOnATerminalOnly) {
    const QString input = Sound("music.flac", kMusic, 8, 44100, 2, {"-c:a", "flac"});
    int status = -1;
    const QByteArray shown = RunOnTerminal(
        {"--size", "320x240", "--preset", "slow", "--video", "bar.mp4", input}, dir.path(), status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << shown.toStdString();
    EXPECT_TRUE(shown.contains("%")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(" fps")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(" left")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("\r\033[K")) << "the bar is erased at the end";
    // Off a terminal (a pipe) nothing of it is written.
    const Outcome piped = Render({"--size", "320x240", "--video", "piped.mp4", input});
    ASSERT_EQ(piped.exitCode, 0);
    EXPECT_TRUE(piped.err.isEmpty()) << piped.err.toStdString();
}

TEST(ProgressLine, ShowsPercentSpeedAndTimeLeft) {
    const struct {
        int64_t done, total;
        double seconds;
        int width;
        const char* expected;
    } cases[] = {
        // 60 columns: 26 of figures, 31 of bar and its brackets, one left free.
        {450, 900, 5, 60, "[###############................]  50%  90.0 fps  0:05 left"},
        {900, 900, 10, 60, "[###############################] 100%  90.0 fps  0:00 left"},
        // 107999 frames at 2 a second: 53999.5 s, rounded; the bar is 40 at most.
        {1, 108000, 0.5, 80,
         "[........................................]   0%  2.0 fps  15:00:00 left"},
        {30, 1800, 1, 30, "1%  30.0 fps  0:59 left"},
        {30, 0, 1, 80, "frame 30  30.0 fps"},
        // More frames than the sound's stated length promised: full, not beyond.
        {950, 900, 10, 60, "[###############################] 100%  95.0 fps  0:00 left"},
    };
    for (const auto& c : cases) {
        const QString line = TProgressBar::Line(c.done, c.total, c.seconds, c.width);
        EXPECT_EQ(line.toStdString(), c.expected);
        EXPECT_LT(line.size(), c.width);
    }
}

} // namespace
