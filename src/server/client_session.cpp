/*
 * Buffers one client's bytes, frames them into messages, runs each message's units on the
 * Instrument and queues the answers for sending. Input waits in input_ from start_ and answers in
 * output_ from sent_; Consume and Sent advance these marks and empty a buffer once all of it is
 * used. Run finishes the units of the message in hand, closes it with EndMessage, then frames the
 * next with FrameMessage. Too-long messages and blocks are reported and then skipped through skip_
 * and skip_line_, so framing starts again after the next line end. The caller feeds Receive while
 * WantsInput holds, drains Unsent and reports it with Sent, calls EndInput at the client's end,
 * and Finished says when nothing is left.
 */
#include "server/client_session.h"

#include <algorithm>

#include "server/scpi_block.h"

namespace kelm::server {
namespace {

// Buffers that grew past this for one large answer are given back once it has gone.
constexpr std::size_t kKeptCapacity = 64 * 1024;

void ShrinkIfLarge(std::string& buffer) {
    // Only an empty buffer is replaced; swapping with a new string frees the capacity, which clear
    // alone keeps.
    if (buffer.empty() && buffer.capacity() > kKeptCapacity) std::string().swap(buffer);
}

}  // namespace

ClientSession::ClientSession(int id, SessionLimits limits) : limits_(limits) { state_.id = id; }

bool ClientSession::WantsInput() const {
    // Input stops once two messages' worth of bytes wait or the client has left output_bytes of
    // answers unread.
    return !input_ended_ && Pending().size() < 2 * limits_.message_bytes &&
           Unsent().size() < limits_.output_bytes;
}

void ClientSession::Receive(std::string_view bytes) {
    // New bytes may complete the message, so it is no longer known to be waiting for its rest.
    awaiting_rest_ = false;
    // Bytes already consumed are dropped first, so the buffer holds only pending input.
    input_.erase(0, start_);
    start_ = 0;
    input_.append(bytes);
}

std::string_view ClientSession::Pending() const { return std::string_view(input_).substr(start_); }

void ClientSession::Consume(std::size_t bytes) {
    // Clamped, so consuming more than is pending stops at the end.
    start_ = std::min(start_ + bytes, input_.size());
    if (start_ == input_.size()) ClearInput();
}

void ClientSession::ClearInput() {
    input_.clear();
    start_ = 0;
    ShrinkIfLarge(input_);
}

void ClientSession::EndInput() { input_ended_ = true; }

bool ClientSession::MidMessage() const { return !input_ended_ && awaiting_rest_; }

bool ClientSession::Finished() const {
    return input_ended_ && Pending().empty() && units_.empty() && !in_message_ && !waiting_ &&
           Unsent().empty();
}

std::string_view ClientSession::Unsent() const { return std::string_view(output_).substr(sent_); }

void ClientSession::Sent(std::size_t bytes) {
    sent_ = std::min(sent_ + bytes, output_.size());
    if (sent_ == output_.size()) {
        output_.clear();
        sent_ = 0;
        ShrinkIfLarge(output_);
    } else if (sent_ >= kKeptCapacity && sent_ >= output_.size() / 2) {
        // A client that reads as fast as answers come never empties the buffer: what it has read
        // goes now and then, so the buffer holds what waits and no more.
        output_.erase(0, sent_);
        sent_ = 0;
    }
}

bool ClientSession::Run(Instrument& instrument, Clock::time_point until) {
    while (true) {
        // The units of the message in hand first, one at a time.
        if (waiting_) {
            if (instrument.Busy()) return false;
            waiting_ = false;
        }
        while (!units_.empty()) {
            // Both the unread output and the reply being built count. Past the limit the rest of
            // the message is dropped and reported, and EndMessage writes only a line end.
            if (Unsent().size() + reply_.size() >= limits_.output_bytes) {
                units_.clear();
                reply_.clear();
                overflowed_ = true;
                instrument.Report(state_, {ScpiError::QueryDeadlocked,
                                           "more than " + std::to_string(limits_.output_bytes) +
                                               " bytes of answers wait: the rest of the message "
                                               "was not run"});
                break;
            }
            // On Wait the unit stays at the front; once Busy() is false, the next Run executes it
            // again.
            if (instrument.Execute(state_, units_.front(), reply_) == UnitOutcome::Wait) {
                waiting_ = true;
                return false;
            }
            units_.pop_front();
            // The time is checked only between units, so each call runs at least one unit.
            if (!units_.empty() && Clock::now() >= until) return true;
        }
        if (in_message_) EndMessage();
        // Then the next message, unless its answers could not be taken.
        if (Unsent().size() >= limits_.output_bytes) return false;
        if (!FrameMessage(instrument)) return false;
        if (Clock::now() >= until) return true;
    }
}

void ClientSession::EndMessage() {
    in_message_ = false;
    if (overflowed_) {
        // An overflowed message still ends with a line end, in place of its discarded reply.
        output_ += '\n';
    } else if (!reply_.empty()) {
        output_ += reply_;
        output_ += '\n';
    }
    overflowed_ = false;
    reply_.clear();
    ShrinkIfLarge(reply_);
}

bool ClientSession::FrameMessage(Instrument& instrument) {
    const auto nothing_whole = [this] {
        // A partial message or an unfinished skip is still open; MidMessage reports this.
        awaiting_rest_ = !Pending().empty() || skip_ > 0 || skip_line_;
        // After the last byte, what is left can never become a message.
        if (input_ended_) {
            ClearInput();
            skip_ = 0;
            skip_line_ = false;
        }
        return false;
    };
    const std::size_t limit = limits_.message_bytes;
    const auto overrun = [&] {
        instrument.Report(state_, {ScpiError::InputBufferOverrun,
                                   "a message longer than " + std::to_string(limit) + " bytes"});
    };
    while (true) {
        // skip_ counts the bytes of a too-long block still to come; after them, the rest of that
        // line is skipped.
        if (skip_ > 0) {
            const std::size_t dropped = std::min(skip_, Pending().size());
            Consume(dropped);
            skip_ -= dropped;
            if (skip_ > 0) return nothing_whole();
            skip_line_ = true;
        }
        if (skip_line_) {
            const std::size_t end = Pending().find('\n');
            if (end == std::string_view::npos) {
                ClearInput();
                return nothing_whole();
            }
            Consume(end + 1);
            skip_line_ = false;
        }
        const std::string_view pending = Pending();
        const MessageScan scan = ScanMessage(pending, limit);
        if (scan.kind == MessageScan::Incomplete) {
            // A limit's worth of bytes with no end cannot become a message: it is reported,
            // dropped, and framing waits for the next line end.
            if (pending.size() >= limit) {
                overrun();
                ClearInput();
                skip_line_ = true;
            }
            return nothing_whole();
        }
        if (scan.kind == MessageScan::TooLong) {
            instrument.Report(state_,
                              {ScpiError::TooMuchData, "a block longer than a message may be"});
            const std::size_t dropped = std::min(scan.end, pending.size());
            Consume(dropped);
            // For example, scan.end 5000 with 1200 bytes pending drops those 1200 and leaves skip_
            // at 3800 for later input.
            skip_ = scan.end - dropped;
            if (skip_ == 0) skip_line_ = true;
            continue;
        }
        if (scan.end > limit) {
            overrun();
            Consume(scan.end);
            continue;
        }
        state_.path.clear();
        // The units come from the message without its final byte.
        for (ProgramUnit& unit : SplitMessage(pending.substr(0, scan.end - 1)))
            units_.push_back(std::move(unit));
        Consume(scan.end);
        in_message_ = true;
        return true;
    }
}

}  // namespace kelm::server
