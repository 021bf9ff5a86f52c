// Saving over files that are not simply ours: other owners, links, read-only folders, long names,
// and a full disk in each of them. The owner, group, mode and links of the target always stay;
// its contents are the new ones after a successful Commit and the old ones after a failure, and
// nothing else is left in the folder.

#include "files/atomic_text_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "file_size_limit.h"
#include "temp_folder.h"

namespace kelm {
namespace {

// Stand-ins for other people on a shared lab machine.
constexpr uid_t kOwner = 4001;      // owns the shared results
constexpr uid_t kColleague = 4002;  // saves over them
constexpr gid_t kLabGroup = 4000;   // both are in it

// Runs save as the colleague (in a child process that gives up root) or as this process.
bool SaveAs(bool colleague, const std::function<bool()>& save) {
    if (!colleague) return save();
    const pid_t child = fork();
    if (child == 0) {
        const gid_t groups[] = {kLabGroup};
        const bool dropped = setgroups(1, groups) == 0 &&
                             setresgid(kColleague, kColleague, kColleague) == 0 &&
                             setresuid(kColleague, kColleague, kColleague) == 0;
        _exit(dropped && save() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

std::string NewContents() {
    std::string lines;
    for (int i = 0; i < 10000; ++i) lines += "1234567890\r\n";
    return lines;
}

// Writes lines copies of text as the new contents of path.
bool Save(const std::string& path, int lines = 10000, const std::string& text = "1234567890") {
    AtomicTextFile file;
    if (!file.Open(path)) return false;
    for (int i = 0; i < lines; ++i) {
        if (!file.WriteLine(text)) return false;
    }
    return file.Commit();
}

std::string Lines(int lines, const std::string& text) {
    std::string bytes;
    for (int i = 0; i < lines; ++i) bytes += text + "\r\n";
    return bytes;
}

enum class Shape { Plain, New, HardLink, Link, DanglingLink };

struct Case {
    const char* name;
    Shape shape;
    uid_t owner;
    gid_t group;
    mode_t file_mode;
    mode_t folder_mode;
    bool colleague_saves;
    std::string file_name = "results.csv";
};

TEST(AtomicTextFileOwnership, TheTargetKeepsItsOwnerGroupModeAndLinks) {
    const Case cases[] = {
        {"own file", Shape::Plain, 0, 0, 0640, 0755, false},
        {"new file", Shape::New, 0, 0, 0644, 0755, false},
        {"another user's file saved by root", Shape::Plain, kOwner, kLabGroup, 0660, 0775, false},
        {"group-shared file saved by a colleague", Shape::Plain, kOwner, kLabGroup, 0660, 0775,
         true},
        {"writable file in a read-only folder", Shape::Plain, kColleague, kColleague, 0644, 0555,
         true},
        {"hard link", Shape::HardLink, 0, 0, 0644, 0755, false},
        {"hard link saved by a colleague", Shape::HardLink, kOwner, kLabGroup, 0664, 0775, true},
        {"link", Shape::Link, 0, 0, 0600, 0755, false},
        {"dangling link", Shape::DanglingLink, 0, 0, 0644, 0755, false},
        {"255-byte name", Shape::Plain, 0, 0, 0644, 0755, false, std::string(251, 'n') + ".csv"},
        {"255-byte new name", Shape::New, 0, 0, 0644, 0755, false, std::string(251, 'n') + ".csv"},
    };
    const bool root = geteuid() == 0;
    const std::string old_contents = "old results\r\n";
    for (const bool full_disk : {false, true}) {
        for (const Case& c : cases) {
            const std::string label = std::string(c.name) + (full_disk ? ", full disk" : "");
            if (!root && (c.colleague_saves || c.owner != 0)) continue;  // needs chown and setuid
            testing::TempFolder top;
            ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
            const std::string folder = top.File("lab");
            ASSERT_TRUE(std::filesystem::create_directory(folder));
            const std::string target = folder + "/" + c.file_name;
            const std::string second_link = folder + "/other_name.csv";
            const std::string link_path = folder + "/link.csv";

            std::vector<std::string> names;
            if (c.shape != Shape::New && c.shape != Shape::DanglingLink) {
                testing::WriteBytes(target, old_contents);
                if (root) {
                    ASSERT_EQ(chown(target.c_str(), c.owner, c.group), 0) << label;
                }
                ASSERT_EQ(chmod(target.c_str(), c.file_mode), 0) << label;
                names.push_back(c.file_name);
            }
            if (c.shape == Shape::HardLink) {
                ASSERT_EQ(link(target.c_str(), second_link.c_str()), 0) << label;
                names.push_back("other_name.csv");
            }
            if (c.shape == Shape::Link || c.shape == Shape::DanglingLink) {
                // Relative, as a user makes it: taken from the link's folder.
                ASSERT_EQ(symlink(c.file_name.c_str(), link_path.c_str()), 0) << label;
                names.push_back("link.csv");
            }
            if (root) {
                ASSERT_EQ(chown(folder.c_str(), 0, kLabGroup), 0) << label;
            }
            ASSERT_EQ(chmod(folder.c_str(), c.folder_mode), 0) << label;

            const std::string save_path =
                c.shape == Shape::Link || c.shape == Shape::DanglingLink ? link_path : target;
            const bool saved = SaveAs(c.colleague_saves, [&] {
                if (!full_disk) return Save(save_path);
                const testing::FileSizeLimit limit(16 * 1024);  // the new contents are 120 KB
                return Save(save_path);
            });
            EXPECT_EQ(saved, !full_disk) << label;

            if (saved && (c.shape == Shape::New || c.shape == Shape::DanglingLink))
                names.push_back(c.file_name);
            std::vector<std::string> in_folder;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                in_folder.push_back(entry.path().filename().string());
            std::sort(names.begin(), names.end());
            std::sort(in_folder.begin(), in_folder.end());
            EXPECT_EQ(in_folder, names) << label;

            if (c.shape == Shape::New || c.shape == Shape::DanglingLink) {
                EXPECT_EQ(std::filesystem::exists(target), saved) << label;
            } else {
                const std::string expected = saved ? NewContents() : old_contents;
                EXPECT_EQ(testing::ReadBytes(target), expected) << label;
                struct stat info {};
                ASSERT_EQ(stat(target.c_str(), &info), 0) << label;
                if (root) {
                    EXPECT_EQ(info.st_uid, c.owner) << label;
                    EXPECT_EQ(info.st_gid, c.group) << label;
                }
                EXPECT_EQ(info.st_mode & 07777, c.file_mode) << label;
                if (c.shape == Shape::HardLink) {
                    EXPECT_EQ(info.st_nlink, 2u) << label;
                    EXPECT_EQ(testing::ReadBytes(second_link), expected) << label;
                }
            }
            if (c.shape == Shape::Link || c.shape == Shape::DanglingLink) {
                EXPECT_TRUE(std::filesystem::is_symlink(link_path)) << label;
                if (saved) {
                    EXPECT_EQ(testing::ReadBytes(link_path), NewContents()) << label;
                }
            }
            chmod(folder.c_str(), 0755);  // lets the clean-up in
        }
    }
}

TEST(AtomicTextFileOwnership, LinkLoopsAndFoldersBehindLinksAreRefused) {
    testing::TempFolder folder;
    const std::string a = folder.File("a.csv");
    const std::string b = folder.File("b.csv");
    ASSERT_EQ(symlink("b.csv", a.c_str()), 0);
    ASSERT_EQ(symlink("a.csv", b.c_str()), 0);
    const std::string to_folder = folder.File("to_folder.csv");
    ASSERT_EQ(symlink(".", to_folder.c_str()), 0);
    for (const std::string& path : {a, to_folder}) {
        AtomicTextFile file;
        EXPECT_FALSE(file.Open(path)) << path;
    }
    EXPECT_EQ(folder.Names().size(), 3u);
}

TEST(AtomicTextFileOwnership, ANewFileInAReadOnlyFolderIsRefusedForPermission) {
    if (geteuid() != 0) GTEST_SKIP() << "needs setuid to stand in for a colleague";
    testing::TempFolder top;
    ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
    const std::string folder = top.File("read_only");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    EXPECT_TRUE(SaveAs(true, [&] {
        AtomicTextFile file;
        return !file.Open(folder + "/new.csv") && file.system_error() == EACCES &&
               file.FailureReason() == "Permission denied";
    }));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// The system refuses to follow another user's link in a sticky world-writable folder such as
// /tmp, so that nobody can aim a privileged program at a file through it; the writer reads links
// itself and applies the same rule, to a link to a folder on the way as to the last one, whatever
// the system's own setting (fs.protected_symlinks).
TEST(AtomicTextFileLinks, AnotherUsersLinkInAStickySharedFolderIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs chown";
    const struct {
        const char* name;
        uid_t link_owner;
        uid_t folder_owner;
        mode_t folder_mode;
        bool to_folder;  // the link is a folder on the way: shared/dir/bode.csv
        bool followed;
    } cases[] = {
        {"another user's link in a sticky world-writable folder", kColleague, 0, 01777, false,
         false},
        {"the caller's own link there", 0, kOwner, 01777, false, true},
        {"the folder owner's link there", kOwner, kOwner, 01777, false, true},
        {"another user's link in a world-writable folder that is not sticky", kColleague, 0, 0777,
         false, true},
        {"another user's link in a sticky folder only its owner writes", kColleague, 0, 01755,
         false, true},
        {"another user's link to a folder in a sticky world-writable folder", kColleague, 0, 01777,
         true, false},
        {"the folder owner's link to a folder there", kOwner, kOwner, 01777, true, true},
        {"another user's link to a folder in a sticky folder only its owner writes", kColleague, 0,
         01755, true, true},
    };
    for (const auto& c : cases) {
        testing::TempFolder top;
        ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
        const std::string inner = top.File("inner");
        ASSERT_TRUE(std::filesystem::create_directory(inner));
        const std::string precious = c.to_folder ? inner + "/bode.csv" : top.File("precious");
        testing::WriteBytes(precious, "precious\r\n");
        ASSERT_EQ(chmod(precious.c_str(), 0600), 0);
        const std::string shared = top.File("shared");
        ASSERT_TRUE(std::filesystem::create_directory(shared));
        ASSERT_EQ(chown(shared.c_str(), c.folder_owner, c.folder_owner), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.folder_mode), 0);
        const std::string link_path = shared + (c.to_folder ? "/dir" : "/bode.csv");
        ASSERT_EQ(symlink(c.to_folder ? inner.c_str() : precious.c_str(), link_path.c_str()), 0);
        ASSERT_EQ(lchown(link_path.c_str(), c.link_owner, c.link_owner), 0);
        const std::string target = c.to_folder ? link_path + "/bode.csv" : link_path;

        AtomicTextFile file;
        const bool saved = file.Open(target) && file.WriteLine("new") && file.Commit();
        EXPECT_EQ(saved, c.followed) << c.name;
        EXPECT_EQ(testing::ReadBytes(precious), c.followed ? "new\r\n" : "precious\r\n") << c.name;
        if (!c.followed) {
            EXPECT_EQ(file.system_error(), EACCES) << c.name;
            EXPECT_NE(file.FailureReason().find("sticky"), std::string::npos)
                << c.name << ": " << file.FailureReason();
        }
        EXPECT_TRUE(std::filesystem::is_symlink(link_path)) << c.name;
    }
}

// Two writers of one file that has a second link (so it is written in place), released at the
// same moment, round after round: each round ends with one writer's contents whole, never the
// start of one over the other or a tail of zeros. (Threads with a file each: the lock is the
// file's, taken as between two programs.)
TEST(AtomicTextFileInPlace, TwoWritersTakeTurns) {
    testing::TempFolder folder;
    const std::string target = folder.File("same.csv");
    testing::WriteBytes(target, "old\r\n");
    ASSERT_EQ(link(target.c_str(), folder.File("second_link.csv").c_str()), 0);
    const struct {
        int lines;
        std::string text;
    } writers[] = {{3000, "long line of the first writer"}, {500, "second"}};
    const std::string first = Lines(writers[0].lines, writers[0].text);
    const std::string second = Lines(writers[1].lines, writers[1].text);

    int corrupt = 0;
    int failed = 0;
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> ready{0};
        std::atomic<int> saved{0};
        std::vector<std::thread> threads;
        for (const auto& writer : writers) {
            threads.emplace_back([&] {
                // Both start together.
                ready.fetch_add(1);
                while (ready.load() < 2) std::this_thread::yield();
                saved.fetch_add(Save(target, writer.lines, writer.text) ? 1 : 0);
            });
        }
        for (std::thread& thread : threads) thread.join();
        failed += 2 - saved.load();
        const std::string contents = testing::ReadBytes(target);
        corrupt += contents == first || contents == second ? 0 : 1;
    }
    EXPECT_EQ(corrupt, 0) << "rounds of 200 that left a mix";
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(folder.Names().size(), 2u);
}

// A second writer waits for the first one's Commit before it even reads the old contents.
TEST(AtomicTextFileInPlace, ASecondWriterWaitsForTheFirstsCommit) {
    testing::TempFolder folder;
    const std::string target = folder.File("same.csv");
    testing::WriteBytes(target, "old\r\n");
    ASSERT_EQ(link(target.c_str(), folder.File("second_link.csv").c_str()), 0);
    AtomicTextFile first;
    ASSERT_TRUE(first.Open(target));
    ASSERT_TRUE(first.WriteLine("first writer, the longer contents"));
    std::atomic<bool> second_done{false};
    std::thread second([&] {
        EXPECT_TRUE(Save(target, 1, "second"));
        second_done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(second_done.load()) << "the second writer did not wait";
    EXPECT_TRUE(first.Commit());
    second.join();
    EXPECT_EQ(testing::ReadBytes(target), "second\r\n");
}

// Targets that cannot be replaced are written as streams, in order, on Commit: a device, a FIFO
// that a program reads, and a descriptor named as a file (the file behind it keeps what was
// written before).
TEST(AtomicTextFileStreams, DevicesFifosAndDescriptorsAreWrittenAsStreams) {
    testing::TempFolder folder;
    EXPECT_TRUE(Save("/dev/null"));

    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        AtomicTextFile file;
        EXPECT_FALSE(file.Open(fifo)) << "nothing reads it";
        EXPECT_NE(file.FailureReason().find("no program reads"), std::string::npos)
            << file.FailureReason();
    }
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(Save(fifo, 3, "through the fifo"));
    char got[256] = {};
    EXPECT_EQ(read(reader, got, sizeof got - 1), 54);
    EXPECT_EQ(std::string(got), Lines(3, "through the fifo"));
    close(reader);

    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_NONBLOCK), 0);
    const std::string pipe_name = "/dev/fd/" + std::to_string(pipe_ends[1]);
    {
        AtomicTextFile file;
        ASSERT_TRUE(file.Open(pipe_name));
        ASSERT_TRUE(file.WriteLine("abandoned"));
        file.Abandon();
    }
    EXPECT_EQ(read(pipe_ends[0], got, sizeof got), -1) << "an abandoned stream gets nothing";
    EXPECT_TRUE(Save(pipe_name, 2, "through the pipe"));
    std::memset(got, 0, sizeof got);
    EXPECT_EQ(read(pipe_ends[0], got, sizeof got - 1), 36);
    EXPECT_EQ(std::string(got), Lines(2, "through the pipe"));
    close(pipe_ends[0]);
    close(pipe_ends[1]);

    // Standard output redirected to a file, named as /proc/self/fd/N: the file is appended to
    // where the descriptor stands, not replaced.
    const std::string log = folder.File("log.txt");
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "header\n", 7), 7);
    struct stat before {};
    ASSERT_EQ(stat(log.c_str(), &before), 0);
    EXPECT_TRUE(Save("/proc/self/fd/" + std::to_string(fd), 1, "data"));
    close(fd);
    EXPECT_EQ(testing::ReadBytes(log), "header\ndata\r\n");
    struct stat after {};
    ASSERT_EQ(stat(log.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(folder.Names().size(), 2u);  // fifo and log.txt
}

// A folder of the program's own, reached through its descriptor: a new file or a regular one is
// replaced whole; a link, a FIFO, a folder or a bad name is refused at once, nothing written
// through or waited for.
TEST(AtomicTextFileInFolder, OnlyRegularFilesAreStoredAndNothingIsFollowed) {
    testing::TempFolder top;
    const std::string outside = top.File("outside");
    testing::WriteBytes(outside, "outside\r\n");
    const std::string folder = top.File("store");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    testing::WriteBytes(folder + "/old.csv", "old\r\n");
    ASSERT_EQ(chmod((folder + "/old.csv").c_str(), 0640), 0);
    ASSERT_EQ(symlink(outside.c_str(), (folder + "/link.csv").c_str()), 0);
    ASSERT_EQ(mkfifo((folder + "/fifo.csv").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0700), 0);
    const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder_fd, 0);

    const struct {
        const char* name;
        bool stored;
        int error;
    } cases[] = {
        {"new.csv", true, 0},       {"old.csv", true, 0},  {"link.csv", false, ELOOP},
        {"fifo.csv", false, ENXIO}, {"sub", false, ENXIO}, {"../outside", false, EINVAL},
        {"..", false, EINVAL},      {"", false, EINVAL},
    };
    for (const auto& c : cases) {
        AtomicTextFile file;
        const bool stored =
            file.OpenInFolder(folder_fd, c.name) && file.WriteLine("new") && file.Commit();
        EXPECT_EQ(stored, c.stored) << c.name;
        EXPECT_EQ(file.system_error(), c.error) << c.name << ": " << file.FailureReason();
        if (c.stored) {
            EXPECT_EQ(testing::ReadBytes(folder + "/" + c.name), "new\r\n") << c.name;
        }
    }
    close(folder_fd);
    struct stat old {};
    ASSERT_EQ(stat((folder + "/old.csv").c_str(), &old), 0);
    EXPECT_EQ(old.st_mode & 07777, 0640u);
    EXPECT_EQ(testing::ReadBytes(outside), "outside\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/link.csv"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"fifo.csv", "link.csv", "new.csv", "old.csv", "sub"}));
}

}  // namespace
}  // namespace kelm
