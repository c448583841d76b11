// The program's four windows for listening sessions in tests and benchmarks: made as the
// program makes them, in a folder of their own, over a fake mixer with one recording source
// whose level control spans 0..65535 (so the level slider is bound and LevelStep is 4095), with
// the message boxes caught. The recording component reads either the scripted wave input (the
// default) or the sound server the process is pointed at.
//
// Session(during) presses Start and runs during() inside the session, on the pattern window's
// modal loop, once the device's buffers are queued (or at once when the open failed); if the
// window is still open afterwards it is closed, and Session returns when Start has returned.
// User-interface thread only.
#pragma once

#include "app/PatternWindow.h"
#include "app/ProgramWindows.h"
#include "platform/SharedPicture.h"
#include "sound/WaveChannel.h"
#include "tests/common/TestSound.h"
#include "tests/common/TestSupport.h"
#include "tests/support/FakeMixer.h"
#include "tests/support/ScriptedWaveIn.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Counts a window's paints, the screen updates that reached it.
class PaintCounter : public QObject {
public:
    long long paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

inline bool AllBlack(const QImage& image) {
    QImage black(image.size(), QImage::Format_RGB32);
    black.fill(Qt::black);
    return image.convertToFormat(QImage::Format_RGB32) == black;
}

class SessionRig {
public:
    // scripted: the scripted wave input; otherwise the sound server.
    explicit SessionRig(bool scripted = true) {
        previousDir_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        if (scripted) wave.emplace();
        MixerModel m;
        MixerLineModel in;
        in.lineId = 10;
        in.componentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
        in.shortName = in.name = "Recording";
        MixerControlModel list;
        list.id = 11;
        list.type = MIXERCONTROL_CONTROLTYPE_MUX;
        list.items = 1;
        list.shortName = list.name = "Source";
        in.controls.push_back(list);
        MixerLineModel source;
        source.lineId = 20;
        source.componentType = MIXERLINE_COMPONENTTYPE_SRC_LINE;
        source.shortName = source.name = "Monitor";
        MixerControlModel volume;
        volume.id = 21;
        volume.type = MIXERCONTROL_CONTROLTYPE_VOLUME;
        volume.shortName = volume.name = "Volume";
        volume.minimum = 0;
        volume.maximum = 65535;
        source.controls.push_back(volume);
        in.sources.push_back(source);
        m.destinations.push_back(in);
        mixer.devices = {m};
        mixer.itemNames[11] = {"Monitor"};
        mixer.values[11] = {1};
        mixer.values[21] = {32768};
    }
    ~SessionRig() {
        forms.reset();
        QDir::setCurrent(previousDir_);
    }
    SessionRig(const SessionRig&) = delete;
    SessionRig& operator=(const SessionRig&) = delete;

    // Makes the windows and shows the main window (its set-up runs at that showing).
    ControlPanel& Open() {
        forms = std::make_unique<ProgramWindows>();
        forms->panel.show();
        return forms->panel;
    }
    ControlPanel& panel() { return forms->panel; }
    PatternWindow& Pattern() { return forms->patternWindow; }
    PatternSession& Model() { return forms->session; }
    TWaveChannel& Channel() { return *forms->session.capture(); }

    void Session(const std::function<void()>& during) {
        QTimer::singleShot(0, &Pattern(), [this, during] {
            testsupport::PumpUntil(
                [this] { return Channel().WaveIn() == 0 || Channel().NextInHeader() != nullptr; });
            during();
            if (Pattern().isVisible()) Pattern().close();
        });
        panel().onStartReleased();
    }

    // Delivers one buffer's bytes from the scripted device and lets the events it causes run
    // (the data event and whatever the frame's own event pump leaves).
    void Buffer(const std::vector<char>& bytes) {
        wave->Feed(bytes);
        QCoreApplication::sendPostedEvents();
    }

    // 2940 bytes of 16-bit samples: a square wave of amplitude a in samples [from, to), silence
    // elsewhere.
    // (An odd period takes the even one below it: the wave turns every period / 2 samples.)
    static std::vector<char> Square(int amplitude, int from = 0, int to = 1470, int period = 20) {
        std::vector<char> bytes(2940, 0);
        const std::vector<int16_t> wave =
            testsupport::SquareWave(amplitude, 2 * (period / 2), 1470);
        for (int i = std::max(from, 0); i < to && i < 1470; ++i)
            std::memcpy(bytes.data() + 2 * i, &wave[static_cast<size_t>(i)], 2);
        return bytes;
    }

    // What the window shows on the screen (the platform's copy of it), once the display has
    // done what was sent to it: the shared picture's requests go on a connection other than
    // the one the screen is read through.
    QImage Screen() {
        if (SharedPicture* shared = Model().sharedPicture()) shared->waitUntilRead();
        return Pattern().screen()->grabWindow(Pattern().winId()).toImage();
    }
    // The part of the picture the window's area covers.
    QImage VisiblePicture() {
        return Model()
            .Picture.copy(QRect(QPoint(0, 0), Pattern().size()))
            .convertToFormat(QImage::Format_RGB32);
    }

    std::optional<ScriptedWaveIn> wave;
    FakeMixer mixer;
    testsupport::MessageBoxCatcher boxes;
    std::unique_ptr<ProgramWindows> forms;

private:
    QTemporaryDir dir_;
    QString previousDir_;
};
