#pragma once

// The instrument's error vocabulary: the standard SCPI codes it reports, each with its standard
// text, and the error queue that SYSTem:ERRor? reads. One table (scpi_error.cpp) maps codes to
// texts; every failure of a command is one of these codes plus, where it helps, our own reason
// after a semicolon: -200,"Execution error;no card".

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace kelm::server {

enum class ScpiError : int {
    None = 0,
    CommandError = -100,
    SyntaxError = -102,
    DataTypeError = -104,
    ParameterNotAllowed = -108,
    MissingParameter = -109,
    UndefinedHeader = -113,
    NumericDataError = -120,
    InvalidSuffix = -131,
    SuffixNotAllowed = -138,
    IllegalCharacterData = -141,
    InvalidStringData = -151,
    InvalidBlockData = -161,
    ExecutionError = -200,
    InitIgnored = -213,
    SettingsConflict = -221,
    DataOutOfRange = -222,
    TooMuchData = -223,
    IllegalParameterValue = -224,
    DataStale = -230,
    MassStorageError = -250,
    FileNameError = -257,
    QueueOverflow = -350,
    InputBufferOverrun = -363,
    QueryDeadlocked = -430,
};

// SCPI's longest error text: the standard text and our reason together, quotes not counted.
inline constexpr std::size_t kMaxErrorText = 255;

// The standard text of a code ("Undefined header"); "No error" for None.
std::string_view ScpiErrorText(ScpiError error);

// A failed command: its code and, when the code alone does not say what to correct, why.
struct ScpiFailure {
    ScpiError error = ScpiError::None;
    std::string reason;

    bool ok() const { return error == ScpiError::None; }
};

// The line SYSTem:ERRor? answers: -113,"Undefined header" or -200,"Execution error;no card".
// Double quotes in the reason are doubled, as SCPI strings quote them. The text is cleaned and
// capped as CleanErrorText does, so the line is always one line of printable ASCII.
std::string FormatScpiError(const ScpiFailure& failure);

// text with every byte outside printable ASCII written as \xNN (a line feed from a client would
// otherwise end the answer early, and an escape sequence would reach a terminal), cut to at most
// limit bytes without cutting an escape apart.
std::string CleanErrorText(std::string_view text, std::size_t limit = kMaxErrorText);

// The event status register bit an error sets (IEEE 488.2): command errors, execution errors,
// device-dependent errors and query errors each have their own.
uint8_t EventStatusBitFor(ScpiError error);

// First in, first out, at most kCapacity entries, each reason cleaned and capped on the way in
// (so a full queue holds a few KiB whatever a client sent). When it is full, the newest entry
// becomes -350,"Queue overflow" and later errors are dropped until one is read.
class ErrorQueue {
public:
    static constexpr std::size_t kCapacity = 16;

    void Push(ScpiFailure failure);
    // The oldest error, taken out; None ("No error") when the queue is empty.
    ScpiFailure Pop();
    std::size_t size() const { return entries_.size(); }
    void Clear() { entries_.clear(); }

private:
    std::deque<ScpiFailure> entries_;
};

}  // namespace kelm::server
