/*
 * Runs the lumitone-render program as a child process and compares its exit code, output lines,
 * pictures and saved files with what its options promise. Tests work in a temporary folder of
 * their own: Write puts the input there, and Exec runs the program with that folder as its working
 * directory, so relative output names land in it too. The expected buffer lines come from running
 * TAnalysis in this process on the same mono samples. A run that must fail ends with exit code 2.
 * Tests that need a special standard input, output or process limit start QProcess themselves
 * instead of using Exec.
 */
#include "app/Analysis.h"
#include "app/ConfigRecord.h"
#include "app/ConfigStore.h"
#include "tests/common/TestSound.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WavBuilder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace wavtest;

struct Outcome {
    int exitCode = -1;
    QString out, err;
    // Skipping empty parts drops the piece after the last newline, so the size of the list is the
    // number of lines printed.
    QStringList lines() const { return out.split('\n', Qt::SkipEmptyParts); }
};

class Render : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString Path(const QString& name) const { return dir.filePath(name); }

    // The file is closed, and so flushed, when f goes out of scope, before the caller can start
    // the program on it. The full path is returned so that a call can stand directly in an
    // argument list.
    QString Write(const QString& name, const QByteArray& bytes) const {
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return Path(name);
    }

    // Standard output and error are kept apart in the result, since many tests require one of them
    // to be empty. The limit of two minutes guards against a hang; a test that expects a quick
    // answer can pass a shorter one.
    Outcome Exec(const QStringList& args,
                 const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                 int timeoutMs = 120000) const {
        const testsupport::ProcessResult p = testsupport::RunProcess(
            QStringLiteral(LUMITONE_RENDER), args, timeoutMs, env, dir.path());
        // RunProcess reports a run over the time limit in err. Checking for it here names the
        // cause, where the caller would see just a wrong exit code or missing lines.
        EXPECT_FALSE(p.err.startsWith(QStringLiteral("timed out"))) << args.join(' ').toStdString();
        return Outcome{p.exitCode, p.out, p.err};
    }

    // The filter does not ask for hidden entries or for special files such as FIFOs, so those do
    // not appear in the list.
    QStringList Entries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
};

using testsupport::SquareWave;

// A signal with loud and quiet stretches and changing pitch, so the pattern moves.
std::vector<int16_t> Music(int buffers) {
    std::vector<int16_t> s(static_cast<size_t>(buffers) * 1470);
    for (size_t i = 0; i < s.size(); ++i) {
        // Period and amplitude depend on the number of the buffer. Buffer 0 has period 8 and
        // amplitude 4000, buffer 1 has 15 and 8 + 7 = 15 samples carry 4000 + 3001 = 7001. The
        // amplitude stays at or below 31999, so neither it nor its negative overflows 16 bits.
        // Buffers 4, 9, 14 and so on are the quiet ones, at 100.
        const int b = static_cast<int>(i / 1470);
        const int period = 8 + (b * 7) % 40;
        const int amplitude = (b % 5 == 4) ? 100 : 4000 + (b * 3001) % 28000;
        s[i] = static_cast<int16_t>((static_cast<int>(i) % period) < period / 2 ? amplitude
                                                                                : -amplitude);
    }
    return s;
}

// What the analysis gives for consecutive buffers of these mono samples.
QStringList ExpectedLines(const std::vector<int16_t>& mono) {
    TAnalysis a;
    a.InitAnalysis();
    a.ResetAnalysis();
    QStringList lines;
    // The condition leaves out a partial buffer at the end: 5 * 1470 + 700 samples give five
    // lines. The printed number n starts at 1.
    for (size_t start = 0, n = 1; start + 1470 <= mono.size(); start += 1470, ++n) {
        // The analysis sees the first 512 samples of a buffer; the other 958 have no effect on its
        // line. The loop condition guarantees that the 512 are there.
        std::copy(mono.begin() + static_cast<long>(start),
                  mono.begin() + static_cast<long>(start) + 512, a.SampleCopy);
        a.AnalyseBuffer();
        // The floor of 2 is written back into the object and not just into the printed text, so
        // the next AnalyseBuffer starts from the raised value.
        if (a.Level < 2) a.Level = 2;
        lines << QStringLiteral("buffer %1 level %2 crossings %3")
                     .arg(n)
                     .arg(a.Level)
                     .arg(a.Crossings);
    }
    return lines;
}

TEST_F(Render, SquareWaveLinesFollowTheAnalysis) {
    // Five whole buffers and a partial one, which is dropped.
    const auto mono = SquareWave(8000, 20, 5 * 1470 + 700);
    const QString wav = Write("square.wav", Wav(mono));
    const Outcome r = Exec({"--seed", "1", wav});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QStringList lines = r.lines();
    ASSERT_EQ(lines.size(), 5);
    // These two lines are spelled out because ExpectedLines uses TAnalysis itself and would follow
    // a change in it without notice. The level goes from 25 to 50 on a steady wave, so a buffer's
    // result depends on the ones before it and the order of buffers matters.
    EXPECT_EQ(lines[0], "buffer 1 level 25 crossings 26");
    EXPECT_EQ(lines[1], "buffer 2 level 50 crossings 26");
    EXPECT_EQ(lines, ExpectedLines(mono));
    EXPECT_EQ(Entries(), QStringList{"square.wav"}) << "no frames without --frames";
}

TEST_F(Render, MusicLinesFollowTheAnalysis) {
    const auto mono = Music(40);
    const Outcome r = Exec({Write("music.wav", Wav(mono))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines(), ExpectedLines(mono));
}

TEST_F(Render, StereoIsMixedToMono) {
    const auto mono = Music(12);
    std::vector<int16_t> same, opposite, split;
    for (int16_t v : mono) {
        same.insert(same.end(), {v, v});
        // The two channels cancel out, so the mix is silence. Negating is possible for each sample
        // because Music stays within 31999 either way.
        opposite.insert(opposite.end(), {v, static_cast<int16_t>(-v)});
        // (2v - 1 + 1) div 2 = v exactly; a floor of half of each would not give v.
        split.insert(split.end(), {static_cast<int16_t>(v - 1), static_cast<int16_t>(v + 1)});
    }
    // The mono run is the reference for the others. It shares seed, frame folder layout and frame
    // interval with the stereo run of equal channels, so that pictures as well as lines can be
    // compared.
    const Outcome m =
        Exec({"--seed", "9", "--frames", "m", "--every", "4", Write("m.wav", Wav(mono))});
    const Outcome s =
        Exec({"--seed", "9", "--frames", "s", "--every", "4", Write("s.wav", Wav(same, 2))});
    const Outcome t = Exec({"--seed", "9", Write("t.wav", Wav(split, 2))});
    const Outcome o = Exec({Write("o.wav", Wav(opposite, 2))});
    for (const Outcome* r : {&m, &s, &t, &o}) ASSERT_EQ(r->exitCode, 0) << r->err.toStdString();
    EXPECT_EQ(s.out, m.out);
    EXPECT_EQ(t.out, m.out);
    // Silence has no crossings, and its level is shown as the floor of 2.
    for (const QString& line : o.lines())
        EXPECT_TRUE(line.endsWith("level 2 crossings 0")) << line.toStdString();
    // The number of lines is checked separately, because the loop above would pass on an output
    // without lines.
    EXPECT_EQ(o.lines().size(), 12);
    for (const QString f : {"frame-000004.png", "frame-000008.png", "frame-000012.png"})
        EXPECT_EQ(QImage(Path("m/" + f)), QImage(Path("s/" + f))) << f.toStdString();
}

// Any channel count renders. Equal channels give the lines of one of them, whether the
// channels have named speakers (16: hexadecagonal, 24: 22.2) or none (the others); channels
// without speakers are mixed by number, even ones left and odd ones right.
TEST_F(Render, AnyChannelCountIsMixedDown) {
    const auto mono = Music(8);
    const QStringList expected = ExpectedLines(mono);
    for (int channels : {3, 7, 8, 9, 12, 15, 16, 17, 20, 24, 32, 64}) {
        SCOPED_TRACE(channels);
        std::vector<int16_t> all;
        all.reserve(mono.size() * static_cast<size_t>(channels));
        // Samples are interleaved: each mono sample becomes one group of equal values, one for
        // each channel.
        for (int16_t v : mono) all.insert(all.end(), static_cast<size_t>(channels), v);
        const Outcome r =
            Exec({Write(QStringLiteral("c%1.wav").arg(channels), Wav(all, channels))});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        EXPECT_EQ(r.lines(), expected);
    }
    // Nine channels, the sound in the even ones only: left holds it whole, right is silent,
    // so the mono mix is half of it (a mean of all nine would be five ninths).
    std::vector<int16_t> even, half;
    for (int16_t v : mono) {
        // The even channels are 0, 2, 4, 6 and 8, which is where the five ninths of a plain mean
        // would come from.
        for (int c = 0; c < 9; ++c) even.push_back(c % 2 == 0 ? v : 0);
        // The division drops the fraction toward zero: 7001 gives 3500 and -7001 gives -3500.
        half.push_back(static_cast<int16_t>(v / 2));
    }
    const Outcome r = Exec({Write("even.wav", Wav(even, 9))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines(), ExpectedLines(half));
}

TEST_F(Render, SeedsFramesNumberingAndSize) {
    const QString wav = Write("music.wav", Wav(Music(10)));
    // The first two runs differ in nothing but the folder they write to, the third also in its
    // seed.
    const Outcome a =
        Exec({"--seed", "7", "--size", "320x200", "--frames", "a", "--every", "3", wav});
    const Outcome b =
        Exec({"--seed", "7", "--size", "320x200", "--frames", "b", "--every", "3", wav});
    const Outcome c =
        Exec({"--seed", "8", "--size", "320x200", "--frames", "c", "--every", "3", wav});
    for (const Outcome* r : {&a, &b, &c}) ASSERT_EQ(r->exitCode, 0) << r->err.toStdString();
    // A frame carries the number of its buffer, not a running count. With ten buffers and an
    // interval of three, buffer 10 gets no frame.
    const QStringList expected = {"frame-000003.png", "frame-000006.png", "frame-000009.png"};
    EXPECT_EQ(QDir(Path("a")).entryList(QDir::Files), expected);
    // One differing frame is enough, since another seed need not change each single picture.
    bool anyDifferent = false;
    for (const QString& f : expected) {
        const QImage ia(Path("a/" + f)), ib(Path("b/" + f)), ic(Path("c/" + f));
        ASSERT_EQ(ia.size(), QSize(320, 200));
        EXPECT_EQ(ia, ib) << f.toStdString();
        anyDifferent |= ia != ic;
    }
    EXPECT_TRUE(anyDifferent) << "another seed gives other pictures";
    // The default size and every frame.
    const Outcome d = Exec({"--seed", "7", "--frames", "d", wav});
    ASSERT_EQ(d.exitCode, 0);
    // Without --every each of the ten buffers gets a frame.
    EXPECT_EQ(QDir(Path("d")).entryList(QDir::Files).size(), 10);
    EXPECT_EQ(QImage(Path("d/frame-000001.png")).size(), QSize(1280, 720));
}

TEST_F(Render, UnusableInputIsOneLineAndExitTwo) {
    const auto pcm = Samples(SquareWave(8000, 20, 3000));
    // The short cases sit one sample below a whole buffer. Samples are counted per channel, so the
    // 2 * 1469 values of the stereo file are reported as 1469.
    const struct {
        const char* name;
        QByteArray bytes;
        // Each of these has to occur in the error line.
        std::vector<const char*> words;
    } cases[] = {
        {"garbage.wav", QByteArray(5000, 'x'), {"garbage.wav", "not a sound or video file"}},
        // A RIFF file that neither reader takes gets the WAV reader's explanation.
        {"header.wav", Wav(SquareWave(1, 2, 100)).left(30), {"header.wav", "format chunk"}},
        {"empty.wav", QByteArray(), {"empty.wav", "is empty"}},
        // Too short for one buffer: nothing would be rendered.
        {"short.wav", Wav(SquareWave(8000, 20, 1469)), {"short.wav", "1469 samples", "1470"}},
        {"short-stereo.wav", Wav(SquareWave(8000, 20, 2 * 1469), 2), {"1469 samples", "1470"}},
        {"no-data.wav", Wav({}), {"no-data.wav", "0 samples"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString wav = Write(c.name, c.bytes);
        // Taken after the input is written, so the comparison below shows what the run itself
        // added. Both a frame folder and a saved configuration are asked for, and neither may
        // appear when the input is refused.
        const QStringList before = Entries();
        const Outcome r = Exec({"--frames", "frames", "--save-config", "saved.cng", wav});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        for (const char* w : c.words) EXPECT_TRUE(r.err.contains(w)) << r.err.toStdString();
        EXPECT_EQ(Entries(), before) << "nothing written";
    }
    const Outcome missing = Exec({Path("nowhere.wav")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains("nowhere.wav")) << missing.err.toStdString();
    // A folder can be opened by name but holds no sound, and is refused with the same exit code.
    const Outcome folder = Exec({dir.path()});
    EXPECT_EQ(folder.exitCode, 2);
}

// Standard output that cannot be written fails the run with one line, whatever is printed:
// a full disk, or a reader that went away.
TEST_F(Render, StandardOutputThatCannotBeWrittenIsAnError) {
    const QString wav = Write("a.wav", Wav(Music(30)));
    const struct {
        QStringList args;
        bool closedPipe; // else /dev/full
        const char* reason;
    } cases[] = {
        {{wav}, false, "No space left on device"},
        {{"--show-config"}, false, "No space left on device"},
        {{"--help"}, false, "No space left on device"},
        {{wav}, true, "Broken pipe"},
        {{"--show-config"}, true, "Broken pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            (c.args.join(' ') + (c.closedPipe ? " | closed" : " > /dev/full")).toStdString());
        int fds[2] = {-1, -1};
        QProcess p;
        p.setWorkingDirectory(dir.path());
        if (c.closedPipe) {
            // The reading end is closed before the child starts, so its writes fail at once. With
            // a reader still open they would succeed until the pipe was full.
            ASSERT_EQ(::pipe(fds), 0);
            ::close(fds[0]); // nobody will read
            const int writeEnd = fds[1];
            // The modifier runs in the child between fork and exec, after QProcess has set up its
            // own channels, so this dup2 decides where standard output goes. The descriptor is
            // captured by value.
            p.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
        } else {
            // Linux answers a write to /dev/full with the error for a full disk.
            p.setStandardOutputFile(QStringLiteral("/dev/full"));
        }
        p.start(QStringLiteral(LUMITONE_RENDER), c.args);
        ASSERT_TRUE(p.waitForFinished(120000));
        if (c.closedPipe) ::close(fds[1]);
        // Writing to a pipe without a reader raises SIGPIPE, which ends a process by default. A
        // normal exit shows that the program got the write error instead and could report it.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 2);
        // The whole text is compared, so a second line or a message per failed buffer would show
        // up here.
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()),
                  QStringLiteral("lumitone-render: standard output: %1\n").arg(c.reason));
    }
}

// "-" and a FIFO are read as streams, once, as they come: the lines are those of the file.
TEST_F(Render, StreamsAreReadAsTheyCome) {
    const auto mono = Music(12);
    std::vector<int16_t> stereo;
    // The channels differ, so a stream reader that lost its place by one sample would swap them
    // and change nothing in the sum, but one that lost a byte would change the lines.
    for (int16_t v : mono) stereo.insert(stereo.end(), {v, static_cast<int16_t>(v / 3)});
    // A writer that could not go back to fill in the sizes leaves them at their largest.
    QByteArray unsized = Wav(mono);
    // In a WAV header with a 16-byte format chunk, offset 4 holds the RIFF size and offset 40 the
    // size of the data chunk. Four bytes of 0xFF make each 4294967295.
    for (int at : {4, 40}) std::memset(unsized.data() + at, 0xFF, 4);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"mono", Wav(mono)}, {"stereo", Wav(stereo, 2)}, {"unsized", unsized}};
    const QString fifo = Path("fifo");
    // One FIFO serves the three cases in turn; it holds nothing between them, because each writer
    // has ended before the next starts.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Write(QStringLiteral("%1.wav").arg(c.name), c.bytes);
        // The run on the regular file is the reference for both kinds of stream.
        const Outcome fromFile = Exec({"--seed", "4", file});
        ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err.toStdString();
        ASSERT_EQ(fromFile.lines().size(), 12);

        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(LUMITONE_RENDER), {"--seed", "4", "-"});
        ASSERT_TRUE(p.waitForStarted());
        p.write(c.bytes);
        // Closing the channel is what tells the program that the input has ended; otherwise it
        // would go on waiting for more.
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), QString());
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), fromFile.out);

        QProcess writer; // opens the FIFO for writing once the renderer opens it for reading
        // With sh -c the arguments after the script are numbered from $0, so $0 is the file and $1
        // the FIFO. Passed this way, and quoted, the paths are not parsed as shell text.
        writer.start(QStringLiteral("sh"), {"-c", "cat \"$0\" > \"$1\"", file, fifo});
        ASSERT_TRUE(writer.waitForStarted());
        // The writer has to be a separate process that is already started: opening a FIFO waits
        // for the other end, and Exec does not return until the renderer has finished.
        const Outcome fromFifo = Exec({"--seed", "4", fifo});
        EXPECT_TRUE(writer.waitForFinished(20000));
        EXPECT_EQ(fromFifo.exitCode, 0);
        EXPECT_TRUE(fromFifo.err.isEmpty()) << fromFifo.err.toStdString();
        EXPECT_EQ(fromFifo.out, fromFile.out);
    }
    // A stream of no sound, and a video from a stream (its sound would be read twice): one line.
    QProcess empty;
    empty.setWorkingDirectory(dir.path());
    empty.start(QStringLiteral(LUMITONE_RENDER), {"-"});
    // Nothing was written before the channel is closed, so the program reads an empty stream and
    // must end rather than wait.
    empty.closeWriteChannel();
    ASSERT_TRUE(empty.waitForFinished(120000));
    EXPECT_EQ(empty.exitCode(), 2);
    EXPECT_EQ(empty.readAllStandardError().count('\n'), 1);
    const Outcome video = Exec({"--video", "v.mp4", "-"});
    EXPECT_EQ(video.exitCode, 2);
    EXPECT_EQ(video.err.count('\n'), 1) << video.err.toStdString();
    EXPECT_TRUE(video.err.contains("stream")) << video.err.toStdString();
    // The refusal has to come before the output file is created.
    EXPECT_FALSE(QFile::exists(Path("v.mp4")));
    // A device is no sound file.
    const Outcome device = Exec({"/dev/zero"});
    EXPECT_EQ(device.exitCode, 2);
    EXPECT_EQ(device.err,
              "lumitone-render: /dev/zero: is a device, not a sound file or a stream\n");
}

// A frame that the disk has no room for: one line naming it with the system's reason, and no
// cut frame left. The file-size limit stands in for a full disk.
TEST_F(Render, FrameThatCannotBeWrittenIsOneLineAndRemoved) {
    const QString wav = Write("a.wav", Wav(Music(20)));
    // This run without a limit gives the frame sizes that the limit is derived from, and the bytes
    // that the surviving frames are compared with later.
    const Outcome whole = Exec({"--seed", "2", "--size", "320x200", "--frames", "whole", wav});
    ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    qint64 smallest = LLONG_MAX, largest = 0;
    for (const QFileInfo& f : QDir(Path("whole")).entryInfoList(QDir::Files)) {
        smallest = std::min(smallest, f.size());
        largest = std::max(largest, f.size());
    }
    ASSERT_LT(smallest, largest) << "the frames grow as the pattern fills the picture";
    // The midpoint lets the smallest frame through and stops the largest. Sizes of 2000 and 6000
    // bytes, for example, would give a limit of 4000. This needs the two to differ, which is
    // asserted above.
    const rlim_t limit = static_cast<rlim_t>((smallest + largest) / 2);
    QProcess p;
    p.setWorkingDirectory(dir.path());
    // Set in the child alone, so the test process keeps its own limits.
    p.setChildProcessModifier([limit] {
        // By default a write beyond the limit ends the process with SIGXFSZ. Ignored, the signal
        // leaves the write to fail with the error "File too large"; an ignored signal stays
        // ignored across exec.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit l {
            limit, limit
        };
        ::setrlimit(RLIMIT_FSIZE, &l);
    });
    p.start(QStringLiteral(LUMITONE_RENDER),
            {"--seed", "2", "--size", "320x200", "--frames", "cut", wav});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 2);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // The pattern is anchored at both ends, so a second line fails the match. The six digits are
    // captured to learn which frame was refused.
    const QRegularExpression line(
        QStringLiteral("^lumitone-render: cut/frame-(\\d{6})\\.png: cannot write the frame: "
                       "File too large\\n$"));
    const QRegularExpressionMatch m = line.match(err);
    ASSERT_TRUE(m.hasMatch()) << err.toStdString();
    const QStringList written = QDir(Path("cut")).entryList(QDir::Files);
    ASSERT_FALSE(written.isEmpty());
    // Frames are numbered from 1 without gaps here, so a failure at frame 5 leaves exactly four
    // files. A cut frame left behind would make it five.
    EXPECT_EQ(written.size(), m.captured(1).toInt() - 1) << "the frames before it, not it";
    // Seed, size and input are those of the first run, so each surviving file must equal its
    // counterpart there byte for byte.
    for (const QString& f : written) {
        QFile a(Path("cut/" + f)), b(Path("whole/" + f));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll()) << f.toStdString();
    }
}

TEST_F(Render, WavFilesOfOtherRatesAndSampleSizesAreConverted) {
    // 3000 samples at 48000 Hz are 2756 at 44100 Hz: one whole buffer. 8-bit samples are
    // unsigned; these 3000 at 44100 Hz are two buffers.
    const auto pcm = Samples(SquareWave(8000, 20, 3000));
    const Outcome r48 =
        Exec({Write("48k.wav", Riff(FormatChunk(Fmt(1, 1, 48000, 16)) + Chunk("data", pcm)))});
    ASSERT_EQ(r48.exitCode, 0) << r48.err.toStdString();
    // Taken as 44100 Hz, the 3000 samples would give two lines. A single line shows that the rate
    // was converted.
    EXPECT_EQ(r48.lines().size(), 1);
    QByteArray u8(3000, 0);
    // The period is 20 samples, so the 512 analysed ones span 25.6 periods, counted as 26
    // crossings.
    for (int i = 0; i < u8.size(); ++i) u8[i] = static_cast<char>(i % 20 < 10 ? 250 : 6);
    const Outcome r8 =
        Exec({Write("u8.wav", Riff(FormatChunk(Fmt(1, 1, 44100, 8)) + Chunk("data", u8)))});
    ASSERT_EQ(r8.exitCode, 0) << r8.err.toStdString();
    ASSERT_EQ(r8.lines().size(), 2);
    // 250 and 6 are +122 and -122 of 128, i.e. +-31232 in 16 bits: a square wave of 26 crossings.
    EXPECT_TRUE(r8.lines()[0].endsWith("crossings 26")) << r8.lines()[0].toStdString();
}

TEST_F(Render, TruncatedDataIsRenderedWithAWarning) {
    QByteArray wav = Wav(SquareWave(8000, 20, 4 * 1470));
    wav.chop(1470); // two and a half buffers remain of the declared four
    // The 1470 bytes cut off are 735 samples of 16 bits, half a buffer. Three whole buffers and
    // half of the fourth are left, hence three lines.
    const Outcome r = Exec({Write("cut.wav", wav)});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.lines().size(), 3);
    EXPECT_TRUE(r.err.contains("cut.wav")) << r.err.toStdString();
}

// Bad options, and outputs that cannot be written, fail before the first buffer is rendered
// (no buffer line) and write nothing.
TEST_F(Render, BadOptions) {
    // The 2000 samples hold one whole buffer, so the input is good in itself and a run that got as
    // far as rendering would print a line.
    const QString wav = Write("a.wav", Wav(SquareWave(8000, 20, 2000)));
    // The outputs fail for different causes: a folder that does not exist, a folder where a file
    // is wanted, a file where a folder is wanted, and /proc, which takes no new files even from
    // root. The two --capture rows expect the message to name the output, so outputs must be
    // checked before the sound server is asked for.
    const struct {
        QStringList args;
        const char* mention;
    } cases[] = {
        {{"--size", "abc", wav}, "--size"},
        {{"--size", "0x10", wav}, "--size"},
        {{"--size", "20000x10", wav}, "--size"},
        {{"--every", "0", wav}, "--every"},
        {{"--every", "x", wav}, "--every"},
        {{"--seed", "-1", wav}, "--seed"},
        {{"--bogus", wav}, "--bogus"},
        {{wav, wav}, "more than one input"},
        {{"--config"}, "--config"},
        {{}, "no input file"},
        {{"--save-config", "no-such-folder/s.cng", wav}, "no-such-folder"},
        {{"--save-config", ".", wav}, "it is a folder"},
        {{"--save-config", "/proc/s.cng", wav}, "/proc/s.cng"}, // no file can be made there
        {{"--frames", "f", "--save-config", "no-such-folder/s.cng", wav}, "s.cng"},
        {{"--frames", "a.wav", wav}, "cannot create the frame folder"},
        {{"--frames", "a.wav/f", wav}, "cannot create the frame folder"},
        {{"--frames", "/proc", wav}, "cannot write frames"},
        {{"--capture", "1", "--save-config", "no-such-folder/s.cng"}, "no-such-folder"},
        {{"--capture", "1", "--frames", "/proc"}, "cannot write frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Outcome r = Exec(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.mention)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // Checked once after all cases. The row that joins --frames f with a configuration that cannot
    // be saved would leave a folder f behind if the frame folder were made and then kept.
    EXPECT_EQ(Entries(), QStringList{"a.wav"});
}

// Without a sound server the capture fails with one line that names the server. Qt's notice of
// an unset XDG_RUNTIME_DIR is not shown; its other messages are.
TEST_F(Render, CaptureWithoutAServerIsOneLineNamingTheServer) {
    QTemporaryDir open;
    // In QFileDevice's flags each hex digit stands for one class of user, and 7 is read, write and
    // execute. The folder therefore gets mode 0777, which Qt complains about in a runtime folder.
    ASSERT_TRUE(QFile::setPermissions(open.path(), QFileDevice::Permissions(0x7777)));
    const QString refused =
        "lumitone-render: cannot connect to the sound server: Connection refused\n";
    const struct {
        const char* name;
        QString runtimeDir; // empty: unset
        QString err;
    } cases[] = {
        {"runtime dir unset", {}, refused},
        {"runtime dir open to all", open.path(),
         QStringLiteral("QStandardPaths: wrong permissions on runtime directory %1, 0777 instead "
                        "of 0700\n")
                 .arg(open.path()) +
             refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The path lies in the test's folder and nothing listens there, so a sound server that
        // happens to run on the machine is not used.
        env.insert("PULSE_SERVER", "unix:" + Path("no-such-socket"));
        // Removed first in both cases, so that the value inherited from the test's own session
        // cannot reach the child.
        env.remove("XDG_RUNTIME_DIR");
        if (!c.runtimeDir.isEmpty()) env.insert("XDG_RUNTIME_DIR", c.runtimeDir);
        const Outcome r = Exec({"--capture", "1"}, env);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        // An exact comparison: in the unset case it also proves that Qt's notice about the
        // variable is absent.
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(Render, HelpStatesTheDefaultsAndTheLicence) {
    const Outcome r = Exec({"--help"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.isEmpty());
    // The bracket in "default 1)" keeps it from being found inside "default 1280x720".
    for (const char* word :
         {"--config", "--save-config", "--show-config", "--size", "--seed", "--frames", "--every",
          "--capture", "default 1280x720", "default 1)", "GPL-3.0-or-later"})
        EXPECT_TRUE(r.out.contains(word)) << word;
    EXPECT_EQ(r.out.count("GPL-3.0-or-later"), 1);
    for (const QString& line : r.lines()) EXPECT_LE(line.size(), 90) << line.toStdString();
}

// A configuration file of two records, the second chosen: XVIII, filled ellipses.
QByteArray TwoConfigs() {
    TConfigStore store;
    // The default configuration becomes record 0, and the record added next is record 1.
    store.CreateDefaultConfig();
    TConfigRecord* r = store.ConfigList.AddConfig(QStringLiteral("Эллипсы"));
    // The built-in values go in first, so that the fields not set below are defined; called later,
    // it would overwrite the settings that follow.
    FillBuiltInConfig(*r);
    r->FigureKind = fkEllipses;
    r->Symmetry = 10;
    r->FigurePresets[fkEllipses].Filled = 1;
    r->Sensitivity = 5;
    r->LineWidth = 7;
    // The index counts from 0, so 1 chooses the added record.
    store.CurrentConfigIndex = 1;
    // A folder apart from the test's own, so that building the bytes leaves nothing there for
    // Entries to find. It is deleted on return, after the file has been read into memory.
    QTemporaryDir tmp;
    store.FileName = tmp.filePath("two.cng");
    EXPECT_TRUE(store.SaveConfigs());
    QFile f(store.FileName);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

TEST_F(Render, ShowConfig) {
    const QString cfg = Write("two.cng", TwoConfigs());
    const Outcome r = Exec({"--config", cfg, "--show-config"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.lines();
    ASSERT_GE(lines.size(), 13 + 30);
    EXPECT_EQ(lines[0], "CurrentConfigIndex=1");
    EXPECT_EQ(lines[1], "Count=2");
    EXPECT_EQ(lines[2], QStringLiteral("Name=Эллипсы"));
    EXPECT_TRUE(lines.contains("FigureKind=5"));
    EXPECT_TRUE(lines.contains("Symmetry=10"));
    EXPECT_TRUE(lines.contains("FigurePresets[5].Filled=1"));
    EXPECT_TRUE(lines.contains("LineWidth=7"));
    // The lines are the store's own description, nothing else.
    TConfigStore store;
    // Loads the same file in this process, so the program's output can be compared line by line
    // with DescribeConfig.
    store.FileName = cfg;
    ASSERT_TRUE(store.LoadConfigs());
    EXPECT_EQ(lines, DescribeConfig(store));
    // Without a file: the built-in configuration (named in English, as the tool speaks), and no
    // input is needed.
    const Outcome b = Exec({"--show-config"});
    ASSERT_EQ(b.exitCode, 0);
    EXPECT_EQ(b.lines().mid(0, 3),
              (QStringList{"CurrentConfigIndex=0", "Count=1", QStringLiteral("Name=Main")}));
}

TEST_F(Render, SaveConfigRoundTripAndBuiltIn) {
    const QByteArray two = TwoConfigs();
    const QString cfg = Write("two.cng", two);
    const QString wav = Write("a.wav", Wav(Music(3)));
    const Outcome r = Exec({"--config", cfg, "--save-config", "copy.cng", wav});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile copy(Path("copy.cng"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // Loading and saving must give back the same bytes, both records and the chosen index
    // included.
    EXPECT_EQ(copy.readAll(), two);
    // There is no input here: --save-config does its work together with --show-config as well.
    const Outcome b = Exec({"--save-config", "builtin.cng", "--show-config"});
    ASSERT_EQ(b.exitCode, 0) << b.err.toStdString();
    QFile builtin(Path("builtin.cng"));
    ASSERT_TRUE(builtin.open(QIODevice::ReadOnly));
    EXPECT_EQ(builtin.size(), 8 + 160);
}

TEST_F(Render, ConfigurationChangesThePictures) {
    const QString cfg = Write("two.cng", TwoConfigs());
    const QString wav = Write("a.wav", Wav(Music(6)));
    // With six buffers and an interval of six, the last buffer alone gets a frame, after the
    // pattern has had the most time to develop.
    const Outcome a =
        Exec({"--seed", "3", "--size", "400x300", "--frames", "a", "--every", "6", wav});
    const Outcome b = Exec({"--config", cfg, "--seed", "3", "--size", "400x300", "--frames", "b",
                            "--every", "6", wav});
    ASSERT_EQ(a.exitCode, 0);
    ASSERT_EQ(b.exitCode, 0) << b.err.toStdString();
    EXPECT_EQ(a.out, b.out) << "the analysis does not depend on the configuration";
    const QImage ia(Path("a/frame-000006.png")), ib(Path("b/frame-000006.png"));
    // Seed, size and sound are the same in both runs, so the configuration is what makes the
    // pictures differ.
    EXPECT_NE(ia, ib);
}

TEST_F(Render, RejectedConfigurationFallsBackToBuiltIn) {
    QByteArray damaged = TwoConfigs();
    damaged.chop(1); // the last record is one byte short
    const QString cfg = Write("short.cng", damaged);
    const QString wav = Write("a.wav", Wav(Music(4)));
    // The run without --config shows what the built-in configuration draws with this seed.
    const Outcome a = Exec({"--seed", "5", "--size", "200x150", "--frames", "a", wav});
    const Outcome b =
        Exec({"--config", cfg, "--seed", "5", "--size", "200x150", "--frames", "b", wav});
    ASSERT_EQ(a.exitCode, 0);
    ASSERT_EQ(b.exitCode, 0) << b.err.toStdString();
    EXPECT_TRUE(b.err.contains(QStringLiteral("Cannot read the program's configuration file.")))
        << b.err.toStdString();
    EXPECT_TRUE(b.err.contains("short.cng"));
    // Equal pictures show that nothing of the damaged file was applied, although its first record
    // was still whole.
    EXPECT_EQ(QImage(Path("a/frame-000004.png")), QImage(Path("b/frame-000004.png")));
    // A file that cannot be opened at all is an error.
    const Outcome c = Exec({"--config", Path("none.cng"), wav});
    EXPECT_EQ(c.exitCode, 2);
    EXPECT_TRUE(c.err.contains("none.cng"));
    EXPECT_TRUE(c.out.isEmpty());
}

// A FIFO or a device given as the configuration file is not read (no waiting for a writer, no
// reading without end): the read message, then the built-in configuration.
TEST_F(Render, ConfigurationThatIsNotARegularFileGetsTheReadMessage) {
    // No writer ever opens this FIFO, so a program that opened it for plain reading would wait
    // without end.
    const QString fifo = Path("fifo.cng");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& config :
         {fifo, QStringLiteral("/dev/urandom"), QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(config.toStdString());
        // Twenty seconds instead of two minutes, because a program that did read one of these
        // would hang or run on, and the time limit is what would reveal it.
        const Outcome r = Exec({"--config", config, "--show-config"},
                               QProcessEnvironment::systemEnvironment(), 20000);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err,
                  QStringLiteral("lumitone-render: %1: Cannot read the program's configuration "
                                 "file.\n")
                      .arg(config));
        EXPECT_EQ(r.lines().mid(0, 3),
                  (QStringList{"CurrentConfigIndex=0", "Count=1", QStringLiteral("Name=Main")}));
    }
}

// --save-config writes through a link only to the file --config read.
TEST_F(Render, SaveConfigThroughALinkOnlyToTheFileRead) {
    const QByteArray two = TwoConfigs();
    const QString cfg = Write("two.cng", two);
    const QString other = Write("other", "not a configuration");
    // Both links sit in the test's folder, which is the program's working directory, so the runs
    // below can name them without a path.
    ASSERT_TRUE(QFile::link(cfg, Path("to-cfg")));
    ASSERT_TRUE(QFile::link(other, Path("to-other")));
    // Reading and saving through the same link is allowed, since the link leads to the file that
    // --config has just read.
    const Outcome same = Exec({"--config", "to-cfg", "--save-config", "to-cfg", "--show-config"});
    EXPECT_EQ(same.exitCode, 0) << same.err.toStdString();
    EXPECT_TRUE(same.err.isEmpty()) << same.err.toStdString();
    // Here the link leads to a file that was not read. The input is usable, so the empty output
    // shows that the refusal comes before rendering.
    const Outcome refused =
        Exec({"--config", "to-cfg", "--save-config", "to-other", Write("a.wav", Wav(Music(2)))});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_EQ(refused.err.count('\n'), 1) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("to-other")) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("symbolic link")) << refused.err.toStdString();
    QFile o(other);
    ASSERT_TRUE(o.open(QIODevice::ReadOnly));
    // The refused run must not have touched the file behind the link.
    EXPECT_EQ(o.readAll(), QByteArray("not a configuration"));
    QFile c(cfg);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    // The first run did write to this file through the link, and what it wrote equals what it had
    // read.
    EXPECT_EQ(c.readAll(), two);
}

TEST_F(Render, OutOfRangeRecordIsShownAsStoredAndRendersSafely) {
    // Values no control can hold: shown as the file has them, brought into range when applied.
    TConfigStore store;
    store.FileName = Path("odd.cng");
    store.CreateDefaultConfig();
    TConfigRecord& r = store.ConfigList[0];
    // The first byte of the name holds its length.
    r.Name[0] = 200; // longer than the 20 bytes a name holds
    r.FigureKind = 9;
    r.Symmetry = 0;
    r.Overlap = 45;
    r.Sensitivity = -3;
    r.FigurePresets[0].Trail = 1000;
    r.FigurePresets[0].Nodes = 99;
    r.FigurePresets[0].Gradations = 0;
    r.FigurePresets[5].Trail = -7;
    ASSERT_TRUE(store.SaveConfigs());
    const Outcome show = Exec({"--config", store.FileName, "--show-config"});
    ASSERT_EQ(show.exitCode, 0) << show.err.toStdString();
    // The values appear as they were stored, out of range or not, so showing a configuration does
    // not correct it.
    for (const char* line : {"FigureKind=9", "Symmetry=0", "Overlap=45", "Sensitivity=-3",
                             "FigurePresets[0].Trail=1000", "FigurePresets[5].Trail=-7"})
        EXPECT_TRUE(show.lines().contains(line)) << line;
    const QString wav = Write("a.wav", Wav(Music(40)));
    // Forty buffers with an interval of forty: the odd values are in use for the whole run, and
    // one frame at the end is enough to look at.
    const Outcome run = Exec(
        {"--config", store.FileName, "--size", "320x200", "--frames", "f", "--every", "40", wav});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.lines().size(), 40);
    // A null image would mean that the frame is missing or cannot be decoded.
    EXPECT_FALSE(QImage(Path("f/frame-000040.png")).isNull());
}

} // namespace
