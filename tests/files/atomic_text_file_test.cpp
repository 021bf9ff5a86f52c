// Saving over files that are not simply ours: other owners, links, read-only folders, long names,
// and a full disk in each of them. The owner, group, mode and links of the target always stay;
// its contents are the new ones after a successful Commit and the old ones after a failure, and
// nothing else is left in the folder.

#include "files/atomic_text_file.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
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

bool Save(const std::string& path) {
    AtomicTextFile file;
    if (!file.Open(path)) return false;
    for (int i = 0; i < 10000; ++i) {
        if (!file.WriteLine("1234567890")) return false;
    }
    return file.Commit();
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

}  // namespace
}  // namespace kelm
