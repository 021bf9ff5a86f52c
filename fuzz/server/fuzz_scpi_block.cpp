// Any bytes as a block parameter and as received bytes to frame. A block that reads is exactly
// the declared data and reads back the same after being written again; the framing's message end
// is a line feed, found again when only that message is scanned, and on bytes without #, quotes
// or blocks it is the first line feed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/scpi_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelm::server;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const BlockRead read = ReadBlock(input);
    if (read.failure.ok()) {
        if (read.bytes.data() + read.bytes.size() != input.data() + input.size()) std::abort();
        std::string again;
        AppendBlock(again, read.bytes);
        const BlockRead reread = ReadBlock(again);
        if (!reread.failure.ok() || reread.bytes != read.bytes) std::abort();
    }

    constexpr std::size_t kLimit = 256;
    const MessageScan scan = ScanMessage(input, kLimit);
    if (scan.kind == MessageScan::Complete) {
        if (scan.end == 0 || scan.end > input.size() || input[scan.end - 1] != '\n') std::abort();
        const MessageScan alone = ScanMessage(input.substr(0, scan.end), kLimit);
        if (alone.kind != MessageScan::Complete || alone.end != scan.end) std::abort();
    }
    if (input.find_first_of("#\"'") == std::string_view::npos) {
        const std::size_t line_feed = input.find('\n');
        const bool complete = line_feed != std::string_view::npos;
        if ((scan.kind == MessageScan::Complete) != complete) std::abort();
        if (complete && scan.end != line_feed + 1) std::abort();
    }
    return 0;
}
