// The fixture of the tests against a real sound server: each test runs once on a private
// PulseAudio and once on a private PipeWire (with its PulseAudio-protocol server). One server
// runs at a time and serves every test of its kind; a test of the other kind ends it and starts
// its own, so the mixer's connection to the old one is lost and made anew to the new one.
// User-interface thread only.
#pragma once

#include "platform/WaveIn.h"
#include "tests/testserver/PrivateServer.h"

#include <QDir>
#include <QString>
#include <gtest/gtest.h>

#include <string>

namespace servertest {

// The running server of kind, started when another kind or none runs; nullptr (with
// StartFailure()) when it cannot start.
PrivateServer* ServerOf(SoundServer kind);
QString StartFailure();

// The layer's text for a result; for server codes it is the server's own (the platform tests
// check that).
QString Text(MMRESULT code);

class OnServer : public ::testing::TestWithParam<SoundServer> {
protected:
    void SetUp() override {
        server = ServerOf(GetParam());
        ASSERT_NE(server, nullptr) << StartFailure().toStdString();
    }
    QString Wav(const char* name) const {
        return QDir(server->Folder()).filePath(QString::fromLatin1(name));
    }
    // The private PipeWire runs its graph at 48 kHz, as desktops do, so a 44.1 kHz sound is
    // resampled on its way in and out: its samples come back close, not equal. PulseAudio
    // hands them back unchanged.
    bool Exact() const { return GetParam() == SoundServer::PulseAudio; }

    PrivateServer* server = nullptr;
};

std::string ServerName(const ::testing::TestParamInfo<SoundServer>& info);

} // namespace servertest

#define ON_BOTH_SERVERS(suite)                                                                     \
    INSTANTIATE_TEST_SUITE_P(Servers, suite,                                                       \
                             ::testing::Values(SoundServer::PulseAudio, SoundServer::PipeWire),    \
                             servertest::ServerName)
