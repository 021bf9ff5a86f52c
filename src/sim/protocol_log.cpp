/*
 * Writes the access trace and counts protocol violations. Every traced line is flushed as soon as
 * it is written.
 */
#include "sim/protocol_log.h"

#include <cstdarg>

namespace kelm::sim {

// Any earlier trace file is closed first. A failed open leaves no trace, and later lines are then
// skipped.
bool ProtocolLog::OpenTrace(const std::string& path) {
    trace_.reset(std::fopen(path.c_str(), "w"));
    return trace_ != nullptr;
}

void ProtocolLog::Write(int16_t port, int16_t value) { Line("W %d %d\n", port, value); }

void ProtocolLog::Read(int16_t port, int value) { Line("R %d %d\n", port, value); }

void ProtocolLog::Violation(const std::string& what) {
    ++violation_count_;
    // Only the first kKeptViolations are kept as text, but every violation is counted and traced.
    if (violations_.size() < kKeptViolations) violations_.push_back(what);
    Line("! %s\n", what.c_str());
}

void ProtocolLog::Line(const char* format, ...) {
    // Without a trace file this is a no-op.
    if (!trace_) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(trace_.get(), format, args);
    va_end(args);
    std::fflush(trace_.get());
}

}  // namespace kelm::sim
