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

}  // namespace
}  // namespace kelm::server
