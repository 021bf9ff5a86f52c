#include "files/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <string>
#include <utility>
#include <vector>

#include "temp_folder.h"

namespace kelm {
namespace {

std::vector<std::string> ReadAllLines(const std::string& path, LineReader::Status* last) {
    LineReader reader;
    std::vector<std::string> lines;
    if (!reader.Open(path)) {
        ADD_FAILURE() << "cannot open " << path;
        return lines;
    }
    std::string line;
    LineReader::Status status;
    while ((status = reader.Next(line)) == LineReader::Status::Line) lines.push_back(line);
    *last = status;
    return lines;
}

TEST(LineReaderTest, LinesEndAtCrLfOrALoneCr) {
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"empty file", "", {}},
        {"one line with its end", "a\r\n", {"a"}},
        {"last line without an end", "a\r\nb", {"a", "b"}},
        {"trailing CR LF makes no empty line", "a\r\nb\r\n", {"a", "b"}},
        {"lone CRs", "a\rb\rc", {"a", "b", "c"}},
        {"lone CR at the end", "a\r", {"a"}},
        {"LF alone is an ordinary character", "a\nb\nc\n", {"a\nb\nc\n"}},
        {"LF CR", "a\n\rb", {"a\n", "b"}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"empty lines", "\r\n\r\n", {"", ""}},
        {"a lone LF file", "\n", {"\n"}},
        {"lines of 7, 8 and 16 bytes",
         "1234567\r12345678\r\n123456789abcdefg\r\nx",
         {"1234567", "12345678", "123456789abcdefg", "x"}},
        {"NUL bytes stay in the line", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
    };
    testing::TempFolder folder;
    for (const auto& c : cases) {
        const std::string path = folder.File("case.txt");
        testing::WriteBytes(path, c.bytes);
        LineReader::Status last = LineReader::Status::Line;
        EXPECT_EQ(ReadAllLines(path, &last), c.lines) << c.name;
        EXPECT_EQ(last, LineReader::Status::End) << c.name;
    }
}

TEST(LineReaderTest, CrLfSplitAcrossTheReadBufferIsOneLineEnd) {
    testing::TempFolder folder;
    const std::string path = folder.File("long.txt");
    // Lines of prime length so that CR and LF fall on both sides of every buffer boundary.
    std::string bytes;
    std::vector<std::string> expected;
    for (int i = 0; i < 40000; ++i) {
        expected.push_back(std::string(1 + i % 7, static_cast<char>('a' + i % 26)));
        bytes += expected.back() + "\r\n";
    }
    testing::WriteBytes(path, bytes);
    LineReader::Status last = LineReader::Status::Line;
    EXPECT_EQ(ReadAllLines(path, &last), expected);
    EXPECT_EQ(last, LineReader::Status::End);
}

TEST(LineReaderTest, OnlyRegularFilesOpenAndNoneWaits) {
    testing::TempFolder folder;
    const std::string fifo = folder.File("fifo.csv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socket_path = folder.File("socket.csv");
    const int sock = testing::BoundSocket(socket_path);
    ASSERT_GE(sock, 0);

    LineReader reader;
    EXPECT_FALSE(reader.Open(folder.File("missing.csv")));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(reader.Open(folder.path()));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(reader.Open(""));
    // An endless device must not be read as one endless line; opening a FIFO that no one writes
    // would wait for a writer for ever.
    // A socket is refused by the system itself.
    const std::pair<std::string, int> refused[] = {
        {"/dev/zero", EINVAL}, {fifo, EINVAL}, {socket_path, ENXIO}};
    for (const auto& [path, error] : refused) {
        errno = 0;
        EXPECT_FALSE(reader.Open(path)) << path;
        EXPECT_EQ(errno, error) << path;
    }
    close(sock);
}

TEST(LineReaderTest, LinesAndFilesBeyondTheBoundsFailTheRead) {
    testing::TempFolder folder;
    const std::string path = folder.File("bounds.txt");
    const std::string longest(LineReader::kMaxLineLength, 'x');
    using Status = LineReader::Status;
    std::string lf_lines;  // LF line ends: one line to this reader, LF within its first 4 KiB
    while (lf_lines.size() <= LineReader::kMaxLineLength) lf_lines += " 120,-8, 8191\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t lines_before_failure;  // or all of them, when the read succeeds
        Status end;
    };
    const Case cases[] = {
        {"longest line, then a short one", longest + "\r\n1\r\n", 2, Status::End},
        {"longest line without a line end", "1\r\n" + longest, 2, Status::End},
        {"one byte too long, after a good line", "1\r\n" + longest + "x\r\n2\r\n", 1,
         Status::LineTooLong},
        {"one byte too long at the end", longest + "x", 0, Status::LineTooLong},
        {"LF line ends", "1\r\n" + lf_lines, 1, Status::LfLineEnds},
        {"an LF only after the bound", longest + "x\n\r\n", 0, Status::LineTooLong},
    };
    for (const Case& c : cases) {
        testing::WriteBytes(path, c.bytes);
        LineReader reader;
        ASSERT_TRUE(reader.Open(path)) << c.name;
        std::string_view line;
        std::size_t lines = 0;
        Status status;
        while ((status = reader.NextView(line)) == Status::Line) ++lines;
        EXPECT_EQ(lines, c.lines_before_failure) << c.name;
        EXPECT_EQ(status, c.end) << c.name;
        if (c.end != Status::End) {
            EXPECT_EQ(errno, EFBIG) << c.name;
            // A failure stays a failure.
            EXPECT_EQ(reader.NextView(line), c.end) << c.name;
        }
    }
}

TEST(LineReaderTest, HugeZeroFilledFilesFailWithoutBeingHeld) {
    // Sparse files: no disk is used. One is within the size bound but is one endless line, the
    // other is beyond the size bound. Both fail after at most one buffer.
    testing::TempFolder folder;
    const std::pair<off_t, LineReader::Status> cases[] = {
        {off_t{8} << 20, LineReader::Status::LineTooLong},
        {off_t{2} << 30, LineReader::Status::FileTooLarge}};
    for (const auto& [size, failure] : cases) {
        const std::string path = folder.File("zeros.csv");
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
        LineReader reader;
        ASSERT_TRUE(reader.Open(path));
        std::string line;
        EXPECT_EQ(reader.Next(line), failure) << size;
        EXPECT_EQ(errno, EFBIG) << size;
        EXPECT_TRUE(line.empty());
    }
}

TEST(LineReaderTest, ReadErrorOfTheDeviceIsReported) {
    // Reading this process's memory at address 0 fails with EIO: a device error after a good open.
    LineReader reader;
    ASSERT_TRUE(reader.Open("/proc/self/mem"));
    std::string line;
    EXPECT_EQ(reader.Next(line), LineReader::Status::DeviceError);
}

}  // namespace
}  // namespace kelm
