// Ends a process that has used Qt Multimedia without running static destructors: Qt
// Multimedia 6.4 tears its PulseAudio connection down in one without holding the
// connection's lock, which now and then aborts inside libpulse while its thread still
// runs. Call it only once everything of ours is gone and stored.
#pragma once

namespace vorma::audio {

// Under AddressSanitizer first runs the leak check that a normal exit would have done.
[[noreturn]] void SoundSafeExit(int code);

}  // namespace vorma::audio
