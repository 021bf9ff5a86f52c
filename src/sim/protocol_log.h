#pragma once

// Everything the simulated card was asked to do, and everything a real card would not have
// accepted. With a trace file open, each port access becomes one line, "W port value" or
// "R port value" (the value as the caller passed it or as the card returned it), and each
// violation a line "! what was wrong" right after the access that caused it. Every line is
// flushed at once, so a reader sees the whole trace while the library is still loaded.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kelm::sim {

class ProtocolLog {
public:
    // The first violations are kept as text; all of them are counted.
    static constexpr std::size_t kKeptViolations = 1000;

    // Starts the trace in `path`, emptying the file. False when it cannot be opened: the log
    // then goes on counting without a trace.
    bool OpenTrace(const std::string& path);
    bool tracing() const { return trace_ != nullptr; }

    void Write(int16_t port, int16_t value);
    void Read(int16_t port, int value);
    void Violation(const std::string& what);

    long violation_count() const { return violation_count_; }
    const std::vector<std::string>& violations() const { return violations_; }

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::unique_ptr<std::FILE, FileCloser> trace_;
    long violation_count_ = 0;
    std::vector<std::string> violations_;
};

}  // namespace kelm::sim
