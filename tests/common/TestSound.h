// Test signals written once: a square wave of samples, and WAV files of samples (16-bit PCM at
// 44100 Hz, built by WavBuilder.h) for the private sound server to play. Any thread.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace testsupport {

// count samples of a square wave: amplitude for the first half of each period, -amplitude for
// the second; offset shifts the wave by that many samples.
std::vector<int16_t> SquareWave(int amplitude, int period, int count, int offset = 0);

// Writes interleaved 16-bit samples of channels channels as a WAV file; false on failure.
bool WriteWav(const QString& path, const std::vector<int16_t>& samples, int channels = 1);

// A mono square wave of seconds seconds as a WAV file.
bool WriteSquareWav(const QString& path, int amplitude, int period, double seconds);

} // namespace testsupport
