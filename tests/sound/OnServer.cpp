/*
 * Keeps one private server in a file-wide pointer that tests borrow, reusing it while it runs and
 * matches the requested kind.
 */
#include "tests/sound/OnServer.h"

#include <memory>

namespace servertest {

namespace {

std::unique_ptr<PrivateServer> gServer;
QString gWhy;

class ServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { gServer.reset(); }
};
// GoogleTest owns and deletes the environment; static initialisation registers it before the tests
// run.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

} // namespace

PrivateServer* ServerOf(SoundServer kind) {
    if (gServer && gServer->Kind() == kind && gServer->Running()) return gServer.get();
    // Also drops a stopped server of the right kind; pointers returned earlier dangle from here.
    gServer.reset();
    auto s = std::make_unique<PrivateServer>(kind);
    if (!s->Start()) {
        gWhy = s->why();
        return nullptr;
    }
    gServer = std::move(s);
    return gServer.get();
}

// A later successful start leaves the old text, so read it only after nullptr.
QString StartFailure() {
    return gWhy;
}

QString Text(MMRESULT code) {
    char text[250];
    waveInGetErrorText(code, text, sizeof text);
    return QString::fromUtf8(text);
}

std::string ServerName(const ::testing::TestParamInfo<SoundServer>& info) {
    return SoundServerName(info.param);
}

} // namespace servertest
