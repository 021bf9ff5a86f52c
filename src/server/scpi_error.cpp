/*
 * Gives each error code its standard text, builds the quoted line SYSTem:ERRor? answers, picks the
 * event status bit for a code, and keeps the error queue. ErrorQueue::Push cleans and caps a
 * failure's reason before queuing it, so what Pop hands to FormatScpiError already fits beside its
 * standard text. FormatScpiError cleans again, so a failure that never passed through the queue is
 * held to the same rules.
 */
#include "server/scpi_error.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kelm::server {
namespace {

// One row per enumerator, 25 in all. A code added to ScpiError needs its row here and the count
// raised, or ScpiErrorText answers "Error" for it.
constexpr std::array<std::pair<ScpiError, std::string_view>, 25> kErrorTexts{{
    {ScpiError::None, "No error"},
    {ScpiError::CommandError, "Command error"},
    {ScpiError::SyntaxError, "Syntax error"},
    {ScpiError::DataTypeError, "Data type error"},
    {ScpiError::ParameterNotAllowed, "Parameter not allowed"},
    {ScpiError::MissingParameter, "Missing parameter"},
    {ScpiError::UndefinedHeader, "Undefined header"},
    {ScpiError::NumericDataError, "Numeric data error"},
    {ScpiError::InvalidSuffix, "Invalid suffix"},
    {ScpiError::SuffixNotAllowed, "Suffix not allowed"},
    {ScpiError::IllegalCharacterData, "Invalid character data"},
    {ScpiError::InvalidStringData, "Invalid string data"},
    {ScpiError::InvalidBlockData, "Invalid block data"},
    {ScpiError::ExecutionError, "Execution error"},
    {ScpiError::InitIgnored, "Init ignored"},
    {ScpiError::SettingsConflict, "Settings conflict"},
    {ScpiError::DataOutOfRange, "Data out of range"},
    {ScpiError::TooMuchData, "Too much data"},
    {ScpiError::IllegalParameterValue, "Illegal parameter value"},
    {ScpiError::DataStale, "Data corrupt or stale"},
    {ScpiError::MassStorageError, "Mass storage error"},
    {ScpiError::FileNameError, "File name error"},
    {ScpiError::QueueOverflow, "Queue overflow"},
    {ScpiError::InputBufferOverrun, "Input buffer overrun"},
    {ScpiError::QueryDeadlocked, "Query DEADLOCKED"},
}};

// Bits of the standard event status register.
constexpr uint8_t kQueryErrorBit = 1 << 2;
constexpr uint8_t kDeviceErrorBit = 1 << 3;
constexpr uint8_t kExecutionErrorBit = 1 << 4;
constexpr uint8_t kCommandErrorBit = 1 << 5;

}  // namespace

std::string_view ScpiErrorText(ScpiError error) {
    for (const auto& [code, text] : kErrorTexts)
        if (code == error) return text;
    return "Error";
}

// Printable bytes are copied and every other byte becomes four characters, \xNN. The copy stops at
// the first byte that no longer fits, so an escape is never split and nothing after it is kept:
// with limit 5, "ab\ncd" gives "ab", since the escape would make 6.
std::string CleanErrorText(std::string_view text, std::size_t limit) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string clean;
    clean.reserve(std::min(text.size(), limit));
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            if (clean.size() + 1 > limit) break;
            clean += c;
        } else {
            if (clean.size() + 4 > limit) break;
            clean += "\\x";
            clean += kHex[byte >> 4];
            clean += kHex[byte & 0xF];
        }
    }
    return clean;
}

// With reason "no card", -200 gives -200,"Execution error;no card". The 255-byte cap applies
// before quotes are doubled, so each quote in the text adds one byte past it.
std::string FormatScpiError(const ScpiFailure& failure) {
    std::string text(ScpiErrorText(failure.error));
    if (!failure.reason.empty()) text += ";" + failure.reason;
    text = CleanErrorText(text);
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return std::to_string(static_cast<int>(failure.error)) + "," + quoted + "\"";
}

// Codes fall in bands of a hundred: -100 to -199 command, -200 to -299 execution, -300 to -399
// device, -400 to -499 query. So -350 Queue overflow sets 1 << 3, and None or any code outside the
// bands sets nothing.
uint8_t EventStatusBitFor(ScpiError error) {
    const int code = static_cast<int>(error);
    if (code <= -100 && code > -200) return kCommandErrorBit;
    if (code <= -200 && code > -300) return kExecutionErrorBit;
    if (code <= -300 && code > -400) return kDeviceErrorBit;
    if (code <= -400 && code > -500) return kQueryErrorBit;
    return 0;
}

void ErrorQueue::Push(ScpiFailure failure) {
    if (failure.ok()) return;
    // The standard text and its semicolon come first in the line; the reason gets what is left.
    const std::size_t room =
        kMaxErrorText - std::min(kMaxErrorText, ScpiErrorText(failure.error).size() + 1);
    // For -200, "Execution error" is 15 bytes, so the reason gets 255 - 16 = 239; the min keeps
    // room at 0 rather than wrapping.
    failure.reason = CleanErrorText(failure.reason, room);
    // A full queue keeps its oldest errors and only its last slot changes to Queue overflow, so
    // every later push until a Pop just rewrites that slot.
    if (entries_.size() >= kCapacity) {
        entries_.back() = {ScpiError::QueueOverflow, {}};
        return;
    }
    entries_.push_back(std::move(failure));
}

ScpiFailure ErrorQueue::Pop() {
    if (entries_.empty()) return {};
    ScpiFailure oldest = std::move(entries_.front());
    entries_.pop_front();
    return oldest;
}

}  // namespace kelm::server
