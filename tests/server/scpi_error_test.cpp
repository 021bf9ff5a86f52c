#include "server/scpi_error.h"

#include <gtest/gtest.h>

namespace kelm::server {
namespace {

TEST(ScpiErrorTest, StandardTextsAndOurReasons) {
    struct Case {
        ScpiFailure failure;
        const char* line;
        uint8_t status_bit;
    };
    const Case cases[] = {
        {{ScpiError::None, {}}, "0,\"No error\"", 0},
        {{ScpiError::UndefinedHeader, {}}, "-113,\"Undefined header\"", 32},
        {{ScpiError::DataOutOfRange, {}}, "-222,\"Data out of range\"", 16},
        {{ScpiError::IllegalParameterValue, {}}, "-224,\"Illegal parameter value\"", 16},
        {{ScpiError::ExecutionError, "no card"}, "-200,\"Execution error;no card\"", 16},
        {{ScpiError::ExecutionError, "say \"hi\""}, "-200,\"Execution error;say \"\"hi\"\"\"", 16},
        {{ScpiError::QueueOverflow, {}}, "-350,\"Queue overflow\"", 8},
        {{ScpiError::InputBufferOverrun, {}}, "-363,\"Input buffer overrun\"", 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatScpiError(c.failure), c.line);
        EXPECT_EQ(EventStatusBitFor(c.failure.error), c.status_bit) << c.line;
    }
}

TEST(ErrorQueueTest, FirstInFirstOutThenOverflowInTheLastPlace) {
    ErrorQueue queue;
    EXPECT_EQ(queue.Pop().error, ScpiError::None);
    queue.Push({});  // success is no error
    EXPECT_EQ(queue.size(), 0u);
    for (int i = 0; i < 20; ++i) queue.Push({ScpiError::UndefinedHeader, std::to_string(i)});
    ASSERT_EQ(queue.size(), ErrorQueue::kCapacity);
    for (std::size_t i = 0; i + 1 < ErrorQueue::kCapacity; ++i)
        EXPECT_EQ(queue.Pop().reason, std::to_string(i));
    EXPECT_EQ(queue.Pop().error, ScpiError::QueueOverflow);
    EXPECT_EQ(queue.Pop().error, ScpiError::None);
    // Room again: new errors are kept.
    queue.Push({ScpiError::SyntaxError, {}});
    EXPECT_EQ(queue.Pop().error, ScpiError::SyntaxError);
}

// A client's text in an error (a header, a parameter) is one line of printable ASCII of at most
// 255 bytes: a line feed would end the answer early, an escape sequence would reach a terminal.
TEST(ScpiErrorTest, ClientTextIsEscapedAndCapped) {
    struct Case {
        std::string reason;
        std::string line;
    };
    const Case cases[] = {
        {"ab\ncd", "-113,\"Undefined header;ab\\x0Acd\""},
        {"\x1b[2J\rclient 9", "-113,\"Undefined header;\\x1B[2J\\x0Dclient 9\""},
        {std::string("nul\0", 4) + "\x7f\xe6\xb8\xac",
         "-113,\"Undefined header;nul\\x00\\x7F\\xE6\\xB8\\xAC\""},
    };
    for (const Case& c : cases) {
        ErrorQueue queue;
        queue.Push({ScpiError::UndefinedHeader, c.reason});
        EXPECT_EQ(FormatScpiError(queue.Pop()), c.line);
        EXPECT_EQ(FormatScpiError({ScpiError::UndefinedHeader, c.reason}), c.line);
    }
    // 255 bytes between the quotes at most, and an escape is never cut in half.
    for (const std::string& reason :
         {std::string(60000, 'B'), std::string(300, '\n'), std::string(250, 'x') + "\n\n"}) {
        ErrorQueue queue;
        queue.Push({ScpiError::UndefinedHeader, reason});
        const ScpiFailure kept = queue.Pop();
        EXPECT_LE(std::string("Undefined header;").size() + kept.reason.size(), kMaxErrorText);
        const std::string line = FormatScpiError(kept);
        EXPECT_LE(line.size(), std::string("-113,\"\"").size() + kMaxErrorText);
        EXPECT_EQ(FormatScpiError({ScpiError::UndefinedHeader, reason}), line);
    }
    EXPECT_EQ(CleanErrorText("ab\n", 5), "ab");  // the escape would not fit whole
    EXPECT_EQ(CleanErrorText("ab\n", 6), "ab\\x0A");
}

}  // namespace
}  // namespace kelm::server
