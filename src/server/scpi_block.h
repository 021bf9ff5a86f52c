#pragma once

// IEEE 488.2 definite-length arbitrary blocks, #<d><d digits: length><length bytes>, and the
// framing of program messages that may carry them: a block's bytes may hold line feeds and
// semicolons, so where a message ends is found by reading its blocks' headers.

#include <cstddef>
#include <string>
#include <string_view>

#include "server/scpi_error.h"

namespace kelm::server {

struct BlockRead {
    std::string_view bytes;  // the block's data, a view into the parameter
    ScpiFailure failure;     // -161 Invalid block data when the parameter is no single block
};

// One parameter, blanks around it removed, as exactly one definite-length block: a header that
// is malformed, data shorter than declared, or anything after the data is -161.
BlockRead ReadBlock(std::string_view parameter);

// Appends #<d><length><bytes> to out.
void AppendBlock(std::string& out, std::string_view bytes);

// Where the first program message in a buffer of received bytes ends.
struct MessageScan {
    enum Kind {
        Complete,  // end: the offset just after the terminating line feed
        Incomplete,
        // A block declares more data than a message may hold (limit): end is the offset just
        // after the declared data, which may lie beyond the buffer; the caller skips up to it,
        // then to the next line feed, and reports one error.
        TooLong,
    };
    Kind kind = Incomplete;
    std::size_t end = 0;
};

// Line feeds end a message except inside a block's data; # starts a block only outside quoted
// strings. limit is the longest message taken, terminator included.
MessageScan ScanMessage(std::string_view buffer, std::size_t limit);

}  // namespace kelm::server
