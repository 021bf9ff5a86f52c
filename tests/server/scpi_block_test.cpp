/*
 * Tests the reading and writing of SCPI definite-length blocks, and the scan that finds where one
 * message ends in a byte buffer. ReadBlock must accept a parameter only if it is exactly one
 * "#<digit count><length><bytes>" block. Text built by AppendBlock must read back unchanged.
 * ScanMessage must report Complete with an end offset, Incomplete, or TooLong against a limit of
 * 64 bytes.
 */
#include "server/scpi_block.h"

#include <gtest/gtest.h>

#include <string>

namespace kelm::server {
namespace {

using namespace std::string_literals;

// In "#15hello" the first digit says one length digit follows, and that digit says five data bytes
// follow. The parameter must end exactly there, so both "#14abc" and "#14abcde" fail.
// "#2100123456789" reads the two digits "10" and takes ten bytes. A digit count of zero, the
// indefinite form, is refused.
TEST(ScpiBlockTest, ReadsExactlyOneDefiniteLengthBlock) {
    struct Case {
        std::string parameter;
        ScpiError error;
        std::string bytes;
    };
    const Case cases[] = {
        {"#15hello", ScpiError::None, "hello"},
        {"#3006a\n;,\"b", ScpiError::None, "a\n;,\"b"},
        {"#10", ScpiError::None, ""},
        {"#2100123456789", ScpiError::None, "0123456789"},
        {"#14abc", ScpiError::InvalidBlockData, ""},    // shorter than declared
        {"#14abcde", ScpiError::InvalidBlockData, ""},  // longer than declared
        {"#04abcd", ScpiError::InvalidBlockData, ""},   // indefinite length: not taken
        {"#2x1abc", ScpiError::InvalidBlockData, ""},   // a length that is no number
        {"#3", ScpiError::InvalidBlockData, ""},
        {"#", ScpiError::InvalidBlockData, ""},
        {"15hello", ScpiError::InvalidBlockData, ""},
        {"", ScpiError::InvalidBlockData, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        const BlockRead read = ReadBlock(c.parameter);
        EXPECT_EQ(read.failure.error, c.error);
        // The bytes are compared only on success, because no case fixes what they hold after a
        // failure.
        if (c.error == ScpiError::None) {
            EXPECT_EQ(std::string(read.bytes), c.bytes);
        }
    }
}

TEST(ScpiBlockTest, WrittenBlocksReadBack) {
    // The sizes 0, 1, 9, 10, 16384 and 123456 give length fields of one to six digits. The line
    // feeds, NULs and 0xFF bytes check that the content is carried without being interpreted.
    for (const std::string& bytes : {""s, "x"s, std::string(9, '\n'), std::string(10, '\0'),
                                     std::string(16384, '\xff'), std::string(123456, 'a')}) {
        std::string block;
        AppendBlock(block, bytes);
        const BlockRead read = ReadBlock(block);
        ASSERT_TRUE(read.failure.ok()) << bytes.size();
        EXPECT_EQ(read.bytes, bytes);
    }
    std::string block;
    AppendBlock(block, "abc");
    // Three bytes need one length digit, so the header is "#13".
    EXPECT_EQ(block, "#13abc");
}

TEST(ScpiBlockTest, MessagesEndAtLineFeedsOutsideBlocksAndStrings) {
    constexpr std::size_t kLimit = 64;
    struct Case {
        std::string buffer;
        MessageScan::Kind kind;
        std::size_t end;
    };
    // A line feed ends a message only outside a quoted string and outside a block's declared data,
    // and end is the offset just past it. In "SOUR:DATA #13a\nb\n" the block covers "a\nb", so the
    // last line feed gives end 17. A declared length over the limit is TooLong before the data
    // arrives, with end where the data would stop: 7 header bytes plus 999 give 1006. "#250" with
    // 50 line feeds and a final one ends at 57, inside 64.
    const Case cases[] = {
        {"*IDN?\n", MessageScan::Complete, 6},
        {"*IDN?\r\n*RST\n", MessageScan::Complete, 7},
        {"*IDN?", MessageScan::Incomplete, 0},
        {"", MessageScan::Incomplete, 0},
        {"SOUR:DATA #13a\nb\n", MessageScan::Complete, 17},  // the block's line feed is data
        {"SOUR:DATA #13a\n", MessageScan::Incomplete, 0},
        {"SOUR:DATA #", MessageScan::Incomplete, 0},
        {"SOUR:DATA #2", MessageScan::Incomplete, 0},
        {"SOUR:DATA #21", MessageScan::Incomplete, 0},
        {"MMEM:STOR:RES \"#19\n", MessageScan::Complete, 19},  // no block inside a string
        {"A #x\n", MessageScan::Complete, 5},
        {"A #0abc\n", MessageScan::Complete, 8},
        {"A #3999" + std::string(10, 'x'), MessageScan::TooLong, 7 + 999},
        {"A #270" + std::string(70, '\n'), MessageScan::TooLong, 6 + 70},
        {"A #250" + std::string(50, '\n') + "\n", MessageScan::Complete, 57},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer.substr(0, 20));
        const MessageScan scan = ScanMessage(c.buffer, kLimit);
        EXPECT_EQ(scan.kind, c.kind);
        // An Incomplete scan has no meaningful end to compare.
        if (c.kind != MessageScan::Incomplete) {
            EXPECT_EQ(scan.end, c.end);
        }
    }
}

}  // namespace
}  // namespace kelm::server
