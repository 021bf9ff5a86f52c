/*
 * Reads and writes definite-length blocks (# followed by a digit n, then n digits of byte count,
 * then the bytes), and finds where a newline-terminated message ends. ReadHeader is shared by
 * ReadBlock, which needs a parameter to be exactly one block, and ScanMessage. ScanMessage steps
 * over a block's bytes whole, so a newline byte inside binary data does not end the message.
 */
#include "server/scpi_block.h"

namespace kelm::server {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct BlockHeader {
    enum Kind { Block, NotBlock, Unfinished };
    Kind kind = NotBlock;
    std::size_t header_size = 0;  // # and the digits
    std::size_t length = 0;
};

// The header of a block starting at text[0] == '#'.
BlockHeader ReadHeader(std::string_view text) {
    BlockHeader header;
    if (text.size() < 2) {
        header.kind = BlockHeader::Unfinished;
        return header;
    }
    // Both "#0" and a non-digit after '#' give NotBlock.
    if (!IsDigit(text[1]) || text[1] == '0') return header;
    const std::size_t digits = static_cast<std::size_t>(text[1] - '0');
    // "#31" is Unfinished, because the digits seen so far could still form a header. "#3x" is
    // NotBlock.
    if (text.size() < 2 + digits) {
        header.kind = BlockHeader::Unfinished;
        for (std::size_t i = 2; i < text.size(); ++i)
            if (!IsDigit(text[i])) header.kind = BlockHeader::NotBlock;
        return header;
    }
    std::size_t length = 0;
    // "#3100" gives header_size 5 and length 100.
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = text[2 + i];
        if (!IsDigit(c)) return header;
        length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    header.kind = BlockHeader::Block;
    header.header_size = 2 + digits;
    header.length = length;
    return header;
}

}  // namespace

BlockRead ReadBlock(std::string_view parameter) {
    BlockRead read;
    if (parameter.empty() || parameter[0] != '#') {
        read.failure = {ScpiError::InvalidBlockData, "not a definite-length block"};
        return read;
    }
    const BlockHeader header = ReadHeader(parameter);
    if (header.kind != BlockHeader::Block) {
        read.failure = {ScpiError::InvalidBlockData, "malformed block header"};
        return read;
    }
    // "#15abcde" has 5 bytes after its 3-byte header and is accepted. "#15abc" is too short, and
    // "#15abcdef" too long.
    const std::size_t available = parameter.size() - header.header_size;
    if (available < header.length) {
        read.failure = {ScpiError::InvalidBlockData, "block shorter than declared"};
        return read;
    }
    if (available > header.length) {
        read.failure = {ScpiError::InvalidBlockData, "block longer than declared"};
        return read;
    }
    read.bytes = parameter.substr(header.header_size);
    return read;
}

// 300 bytes are written as "#3300" followed by the bytes.
void AppendBlock(std::string& out, std::string_view bytes) {
    const std::string length = std::to_string(bytes.size());
    out += '#';
    out += static_cast<char>('0' + length.size());
    out += length;
    out.append(bytes);
}

MessageScan ScanMessage(std::string_view buffer, std::size_t limit) {
    MessageScan scan;
    char quote = 0;
    std::size_t at = 0;
    while (at < buffer.size()) {
        const char c = buffer[at];
        // The newline check comes before the quote check, so a newline ends the message even
        // inside an open quote.
        if (c == '\n') {
            scan.kind = MessageScan::Complete;
            scan.end = at + 1;
            return scan;
        }
        if (quote != 0) {
            if (c == quote) quote = 0;
            ++at;
            continue;
        }
        // A quoted string is skipped, so a '#' inside it is never read as a block header.
        if (c == '"' || c == '\'') {
            quote = c;
            ++at;
            continue;
        }
        if (c != '#') {
            ++at;
            continue;
        }
        const BlockHeader header = ReadHeader(buffer.substr(at));
        // Returns the scan as first made, neither Complete nor TooLong, until more bytes arrive.
        if (header.kind == BlockHeader::Unfinished) return scan;
        if (header.kind == BlockHeader::NotBlock) {
            ++at;
            continue;
        }
        const std::size_t data = at + header.header_size;
        // With limit 1000, a header "#3999" at offset 0 has its data starting at 5. Since 5 + 999
        // = 1004 ≥ 1000, it is TooLong with end 1004.
        if (header.length > limit || data + header.length >= limit) {
            scan.kind = MessageScan::TooLong;
            scan.end = data + header.length;  // at most 9 digits: no overflow
            return scan;
        }
        // Returns while the block's bytes have not all arrived yet.
        if (data + header.length > buffer.size()) return scan;
        at = data + header.length;
    }
    return scan;
}

}  // namespace kelm::server
