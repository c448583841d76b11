// Test entry: an offscreen QApplication exists for every test, so widgets, painters on
// images and queued events work the same way in every test executable. The user's settings
// folder is a temporary one, so no test reads or writes the real ~/.config (a test that needs
// its own points XDG_CONFIG_HOME elsewhere).
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir config;
    if (config.isValid()) setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
