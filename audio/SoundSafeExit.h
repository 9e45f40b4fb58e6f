// Ends a process that has used Qt Multimedia without running static destructors: Qt
// Multimedia 6.4 tears its PulseAudio connection down in one without holding the
// connection's lock, which now and then aborts inside libpulse while its thread still
// runs. Call it only once everything of ours is gone and stored.
#pragma once

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vorma::audio {

[[noreturn]] inline void SoundSafeExit(int code) {
#if defined(__SANITIZE_ADDRESS__)
    // The leak check that a normal exit would have done.
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace vorma::audio
