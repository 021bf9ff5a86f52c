#pragma once

// One client's conversation with the instrument, apart from its socket: the bytes it sent framed
// into program messages (blocks included), the units run one at a time, and the answers gathered
// under a budget. The socket server (socket_server.h) hands it what arrives, sends what it holds
// and keeps the timers; the fuzz target drives it without any socket.
//
// The budget: while the answers waiting to be sent and the message's answers so far reach
// SessionLimits::output_bytes, the rest of the message is not run: its answers so far are dropped,
// the message is answered with an empty line (so a client reading line by line stays in step) and
// -430,"Query DEADLOCKED;..." goes into the queue. No further message is framed while that much
// waits unsent. So a client holds at most output_bytes plus one answer (the largest, a Bode curve
// of 4095 points, is under 512 KiB) plus 2 × message_bytes of received bytes.

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "server/instrument.h"
#include "server/scpi_parser.h"

namespace kelm::server {

struct SessionLimits {
    std::size_t message_bytes = 64 * 1024;   // the longest program message, terminator included
    std::size_t output_bytes = 1024 * 1024;  // answers waiting beyond which a message is stopped
};

class ClientSession {
public:
    using Clock = std::chrono::steady_clock;

    ClientSession(int id, SessionLimits limits);

    ClientState& state() { return state_; }
    const ClientState& state() const { return state_; }

    // Whether more received bytes are taken now: not while a message and a half wait to be
    // framed, while the answers waiting reach the budget, or after the input ended.
    bool WantsInput() const;
    void Receive(std::string_view bytes);
    // The client sent its last byte (it closed its side, or the whole connection): the messages
    // received whole still run and are answered; a message cut short never runs.
    void EndInput();
    bool input_ended() const { return input_ended_; }

    // Runs units until none is left to run, one waits for the instrument's job, the budget stops
    // framing, or until has passed. True when work is left that could run at once (the caller
    // comes back without waiting for the client).
    bool Run(Instrument& instrument, Clock::time_point until);

    // A unit waits for the instrument's job to end (*OPC?, *WAI).
    bool waiting() const { return waiting_; }
    // Part of a message has arrived, everything before it has run, and the rest has not come:
    // the client's stall timer runs.
    bool MidMessage() const;
    // The input ended and every message received is run and answered, and the answers are sent.
    bool Finished() const;

    // The answers not yet sent; Sent(n) when n of their bytes went out.
    std::string_view Unsent() const;
    void Sent(std::size_t bytes);

private:
    // The next message's units from the bytes received; false when there is no whole message.
    bool FrameMessage(Instrument& instrument);
    void EndMessage();
    // The received bytes not yet framed, and taking bytes off their front.
    std::string_view Pending() const;
    void Consume(std::size_t bytes);
    void ClearInput();

    SessionLimits limits_;
    ClientState state_;
    std::string input_;  // received bytes, framed up to start_
    std::size_t start_ = 0;
    std::size_t skip_ = 0;           // bytes of an oversize block still to discard
    bool skip_line_ = false;         // discard up to the next line feed
    std::deque<ProgramUnit> units_;  // the units of the message being run
    bool in_message_ = false;
    bool overflowed_ = false;  // the message's answers went over the budget
    bool waiting_ = false;     // the front unit waits for the instrument's job
    bool input_ended_ = false;
    bool awaiting_rest_ = false;  // the bytes received end in part of a message
    std::string reply_;           // the message's answers so far
    std::string output_;          // answers not yet sent, from sent_ on
    std::size_t sent_ = 0;
};

}  // namespace kelm::server
