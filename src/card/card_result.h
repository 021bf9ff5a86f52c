#pragma once

// What a card operation gives back: done, or what went wrong. The port library reports a failed
// port access through its optional DovLastError (a real card's library does when the card was
// pulled or a port lies outside its windows); the operations ask it between sample blocks and at
// their end, so a failure ends a transfer early and reaches the caller as a value.

#include <string>

namespace kelm {

enum class CardStatus {
    Done,
    NoCard,     // no card was detected: nothing was sent or read
    Failed,     // the port library reported a failure; reason holds its word
    Cancelled,  // the caller ended a transfer between two sample blocks; the ports rest in mode 7
};

struct CardResult {
    CardStatus status = CardStatus::Done;
    std::string reason;  // Failed: the library's word; NoCard: why, when the library said

    bool ok() const { return status == CardStatus::Done; }
    friend bool operator==(const CardResult& result, CardStatus status) {
        return result.status == status;
    }
};

}  // namespace kelm
