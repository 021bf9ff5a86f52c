#pragma once

namespace kelm::cli {

// What kelm's exit status tells a script. The numbers are part of the command line's interface:
// scripts test them, so they never change.
enum class ExitStatus : int {
    Success = 0,
    FileError = 1,    // a file could not be read or written
    UsageError = 2,   // a usage error, or an input refused (an unknown rate text, a bad amplitude)
    NoCard = 3,       // no port library, a routine missing, the card not found or pulled
    Interrupted = 4,  // Ctrl-C or a termination request; the card was stopped first
    MaskFailed = 5,   // bode --mask: the curve was measured and written, and fails the mask
};

constexpr int ToInt(ExitStatus status) { return static_cast<int>(status); }

}  // namespace kelm::cli
