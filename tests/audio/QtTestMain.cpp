// main() for GoogleTest executables that need a Qt application (the sound layer does).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "audio/SoundSafeExit.h"

int main(int argc, char** argv) {
    int result;
    {
        QCoreApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    vorma::audio::SoundSafeExit(result);
}
