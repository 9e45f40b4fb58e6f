// main() for GoogleTest executables that need a Qt application (the sound layer does).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define VORMA_CHECK_LEAKS_NOW() __lsan_do_leak_check()
#else
#define VORMA_CHECK_LEAKS_NOW() ((void)0)
#endif

int main(int argc, char** argv) {
    int result;
    {
        QCoreApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    // Qt Multimedia 6.4 tears its PulseAudio connection down in a static destructor
    // without holding the connection's lock, which now and then aborts inside libpulse
    // while its thread still runs. Everything of ours is gone by now, so leave without
    // running static destructors (after the leak check that exit would have done).
    VORMA_CHECK_LEAKS_NOW();
    std::fflush(nullptr);
    std::_Exit(result);
}
