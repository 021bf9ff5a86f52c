#pragma once

// Where kelm's output goes: data (CSV, JSON) to standard output or the -o file, messages to
// standard error. A message names a failure with the same title and text that the windows show
// for it, in the language the environment asks for, then the path and the system's reason, on
// one line.

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "common/messages.h"

namespace kelm::cli {

struct Console {
    std::ostream& out;
    std::ostream& err;
    // Progress lines are drawn only on a terminal; a log file or a pipe gets none.
    bool err_is_terminal = false;
};

// "kelm: TITLE: MESSAGE PATH: REASON"; an empty path or reason is left out with its separator.
void ReportFailure(Console& console, std::string_view title, std::string_view message,
                   std::string_view path = {}, std::string_view reason = {});

// The same for a message of the table (common/messages.h); its "{}", if any, takes fill.
void ReportFailure(Console& console, MessageId id, std::string_view path = {},
                   std::string_view reason = {}, std::string_view fill = {});

// Standard output as a stream that remembers why a write failed (a full disk, a closed
// descriptor), so that no command ends with status 0 and its output lost.
class DescriptorOutput : public std::streambuf {
public:
    explicit DescriptorOutput(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;

    // The errno of the first failed write; 0 while every byte went out.
    int error() const { return error_; }

protected:
    int_type overflow(int_type ch) override;
    int sync() override;

private:
    bool WriteBuffer();

    int fd_;
    int error_ = 0;
    char buffer_[8192];
};

// Gives a closed standard descriptor (0, 1 or 2) a placeholder that cannot be written, so that
// output to it fails and is reported, and no file the program opens takes its number.
void HoldClosedStandardDescriptors();

// The end of every command: flushes standard output and, when anything of it was lost, says so
// on standard error; the exit status then tells a failure (1) even where the command succeeded.
int FinishOutput(Console& console, std::ostream& out, const DescriptorOutput& descriptor,
                 int status);

// The file a command's -o names: "-" is standard output, as for other tools (a file named "-" is
// "./-").
std::string DataTarget(const std::string& output);

// A plain note on standard error ("kelm: ...").
void ReportNote(Console& console, std::string_view note);

// One line on standard error that redraws itself in place while long work runs, and is wiped
// when the work ends. Draws nothing unless standard error is a terminal.
class ProgressLine {
public:
    explicit ProgressLine(Console& console) : console_(console) {}
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() { Clear(); }

    void Show(const std::string& text);
    void Clear();

private:
    Console& console_;
    bool shown_ = false;
};

}  // namespace kelm::cli
