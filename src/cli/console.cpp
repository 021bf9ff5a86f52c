#include "cli/console.h"

namespace kelm::cli {

void ReportFailure(Console& console, std::string_view title, std::string_view message,
                   std::string_view path, std::string_view reason) {
    std::ostream& err = console.err;
    err << "kelm: " << title << ": " << message;
    if (!path.empty()) err << ' ' << path;
    if (!reason.empty()) err << (path.empty() ? " " : ": ") << reason;
    err << '\n' << std::flush;
}

void ReportFailure(Console& console, MessageId id, std::string_view path, std::string_view reason,
                   std::string_view fill) {
    const MessageText message = Message(id);
    ReportFailure(console, message.title, FillIn(message.text, fill), path, reason);
}

void ReportNote(Console& console, std::string_view note) {
    console.err << "kelm: " << note << '\n' << std::flush;
}

void ProgressLine::Show(const std::string& text) {
    if (!console_.err_is_terminal) return;
    // Carriage return, the text, then erase to the end of the line: the line redraws in place.
    console_.err << '\r' << text << "\x1b[K" << std::flush;
    shown_ = true;
}

void ProgressLine::Clear() {
    if (!shown_) return;
    console_.err << "\r\x1b[K" << std::flush;
    shown_ = false;
}

}  // namespace kelm::cli
