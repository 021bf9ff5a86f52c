#include "server/server_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace kelm::server {
namespace {

TEST(ServerLogTest, ControlBytesAndBrokenUtf8AreEscapedTextStays) {
    struct Case {
        std::string text;
        std::string logged;
    };
    const Case cases[] = {
        {"client 3 connected", "client 3 connected"},
        {"\x1b[2J\rclient 9 controls the card", "\\x1B[2J\\x0Dclient 9 controls the card"},
        {"a\nb\tc\x7f", "a\\x0Ab\\x09c\\x7F"},
        {"シミュレーションカード", "シミュレーションカード"},  // well-formed UTF-8 stays
        {"\xc2\x9b\x32J", "\\xC2\\x9B2J"},    // C1 CSI ("2J" after it), even as UTF-8
        {"\xe3\x82", "\\xE3\\x82"},           // cut short
        {"\xc0\xaf", "\\xC0\\xAF"},           // overlong
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},  // a surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeLogText(c.text), c.logged) << c.logged;
}

// Standard error a pipe nobody reads: writing never waits, the lines beyond the buffer are
// counted, the count is written once the pipe is read again, and closing does not hang.
TEST(ServerLogTest, AnUnreadPipeDropsLinesWithACountAndNeverBlocks) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ServerLog log(ends[1], "kelm serve: ");
    const std::string line(100, 'x');
    for (int i = 0; i < 5000; ++i) log.Write(line);  // 500 KB: far more than pipe and buffer
    EXPECT_GT(log.dropped(), 0u);

    std::string read_back;
    char chunk[65536];
    const auto drain = [&] {
        ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
        for (int quiet = 0; quiet < 50;) {
            const ssize_t got = read(ends[0], chunk, sizeof chunk);
            if (got > 0) {
                read_back.append(chunk, static_cast<std::size_t>(got));
                quiet = 0;
            } else {
                ++quiet;
                usleep(10000);
            }
        }
    };
    drain();
    log.Write("after");
    log.Close(std::chrono::seconds(5));
    drain();
    EXPECT_NE(read_back.find("log lines dropped: standard error was not read\nkelm serve: after\n"),
              std::string::npos);
    close(ends[0]);
    close(ends[1]);
}

TEST(LineAllowanceTest, ABurstThenOnePerSecondAndTheRestCounted) {
    LineAllowance allowance;
    const auto start = LineAllowance::Clock::time_point{} + std::chrono::hours(1);
    int taken = 0;
    for (int i = 0; i < 100; ++i) taken += allowance.Take(start) ? 1 : 0;
    EXPECT_EQ(taken, static_cast<int>(LineAllowance::kBurst));
    EXPECT_EQ(allowance.TakeSuppressed(), 80u);
    EXPECT_EQ(allowance.TakeSuppressed(), 0u);
    EXPECT_FALSE(allowance.Take(start + std::chrono::milliseconds(500)));
    EXPECT_TRUE(allowance.Take(start + std::chrono::milliseconds(1000)));
    EXPECT_FALSE(allowance.Take(start + std::chrono::milliseconds(1100)));
    EXPECT_EQ(allowance.TakeSuppressed(), 2u);
}

}  // namespace
}  // namespace kelm::server
