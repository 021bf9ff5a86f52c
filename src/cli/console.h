#pragma once

// Where kelm's output goes: data (CSV, JSON) to standard output or the -o file, messages to
// standard error. A message names a failure with the same Japanese title and text that the
// windows show for it, then the path and the system's reason, on one line.

#include <ostream>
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
