#include "cli/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/exit_status.h"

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

std::string DataTarget(const std::string& output) {
    // The writer takes this name as the descriptor itself, mounted /dev or not.
    return output == "-" ? "/dev/stdout" : output;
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

bool DescriptorOutput::WriteBuffer() {
    const char* at = pbase();
    const char* const end = pptr();
    while (error_ == 0 && at < end) {
        const ssize_t written = write(fd_, at, static_cast<std::size_t>(end - at));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) error_ = written < 0 ? errno : EIO;
        if (written > 0) at += written;
    }
    // What could not be written is dropped: the failure is what is reported.
    setp(buffer_, buffer_ + sizeof buffer_);
    return error_ == 0;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type ch) {
    if (!WriteBuffer()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

int DescriptorOutput::sync() { return WriteBuffer() ? 0 : -1; }

void HoldClosedStandardDescriptors() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The root folder, open for reading: it always exists, and a write to it fails with
        // EBADF, the reason a closed descriptor gives. open() takes the lowest free number.
        const int placeholder = open("/", O_RDONLY | O_DIRECTORY);
        if (placeholder >= 0 && placeholder != fd) {
            dup2(placeholder, fd);
            close(placeholder);
        }
    }
}

int FinishOutput(Console& console, std::ostream& out, const DescriptorOutput& descriptor,
                 int status) {
    out.flush();
    if (descriptor.error() == 0) return status;
    ReportNote(console, std::string("standard output could not be written: ") +
                            std::strerror(descriptor.error()));
    return status == ToInt(ExitStatus::Success) ? ToInt(ExitStatus::FileError) : status;
}

}  // namespace kelm::cli
