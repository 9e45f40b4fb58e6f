#include "audio/SoundSafeExit.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// Linked into every program that leaves through SoundSafeExit. Without the static
// teardown, fontconfig's cache (reached through Qt's fonts) and libdbus's connection data
// are still allocated at the leak check; they belong to those system libraries.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
#endif

namespace vorma::audio {

void SoundSafeExit(int code) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace vorma::audio
