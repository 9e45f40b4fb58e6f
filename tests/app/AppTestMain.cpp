// The main of the app tests: GoogleTest inside a QApplication, as widgets, timers and
// local sockets need one. The phones' sound devices use Qt Multimedia, whose static
// teardown must not run.
#include <gtest/gtest.h>

#include <QApplication>

#include "audio/SoundSafeExit.h"

int main(int argc, char** argv) {
    int result;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    vorma::audio::SoundSafeExit(result);
}
