#pragma once

// The FUSE stand-in of a real card for one test: kelm_fuse_card served in a fresh folder, and
// taken away again however the test ends. The server is a child process, so a port access of the
// test never waits on its own process; it dies with the test (PR_SET_PDEATHSIG), and its
// auto_unmount watcher then takes the mount away. Where the machine has no /dev/fuse, or FUSE
// cannot mount there, the test is skipped with the reason.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace kelm::hw::test {

class FuseCardMount {
public:
    // Exit status of the server when FUSE cannot mount on this machine.
    static constexpr int kCannotMount = 77;

    // Mounts; afterwards either ready() or skip_reason() / failure() says what went wrong.
    explicit FuseCardMount(const std::string& trace_path = "") {
        const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse < 0) {
            skip_reason_ = "no usable /dev/fuse on this machine (" +
                           std::string(std::strerror(errno)) +
                           "): the real card's library is not tested here";
            return;
        }
        ::close(fuse);
        char folder[] = "/tmp/kelm_fuse_card.XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            failure_ = "cannot make a folder for the mount";
            return;
        }
        folder_ = folder;
        mountpoint_ = folder_ + "/mnt";
        ::mkdir(mountpoint_.c_str(), 0755);

        std::vector<std::string> words = {KELM_FUSE_CARD_SERVER, mountpoint_};
        if (!trace_path.empty()) words.insert(words.end(), {"--trace", trace_path});
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (pid_ < 0) {
            failure_ = "cannot start " + words[0];
            return;
        }
        WaitUntilServed();
    }

    ~FuseCardMount() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            if (!Reaped(std::chrono::seconds(5))) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
        }
        // Normally gone with the server; a lazy unmount takes away whatever is left.
        if (!mountpoint_.empty()) {
            ::umount2(mountpoint_.c_str(), MNT_DETACH);
            ::rmdir(mountpoint_.c_str());
        }
        if (!folder_.empty()) ::rmdir(folder_.c_str());
    }

    FuseCardMount(const FuseCardMount&) = delete;
    FuseCardMount& operator=(const FuseCardMount&) = delete;

    bool ready() const { return ready_; }
    const std::string& skip_reason() const { return skip_reason_; }
    const std::string& failure() const { return failure_; }

    std::string device() const { return mountpoint_ + "/kelm0"; }
    std::string locked_device() const { return mountpoint_ + "/kelm_locked"; }
    std::string busy_device() const { return mountpoint_ + "/kelm_busy"; }

    // Pulls the card out of the stand-in: every later access to device() fails with ENODEV.
    bool PullCard() const { return Tell("pull", "1"); }
    // Pulls the card out as the hardware sees it before the driver does, after `reads` more
    // reads of device(): reads give 0xFF and writes go nowhere, without an error.
    bool UnplugCard(long reads = 0) const { return Tell("unplug", std::to_string(reads)); }
    // A fresh card in the slot; files of device() opened before fail with ENODEV.
    bool PlugCard() const { return Tell("plug", "1"); }
    // A suspend and resume: the card reset, files of device() opened before fail with ESTALE.
    bool SuspendAndResume() const { return Tell("resume", "1"); }
    std::string sysfs() const { return mountpoint_ + "/sysfs"; }

private:
    bool Tell(const char* control, const std::string& text) const {
        const int fd = ::open((mountpoint_ + "/" + control).c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool written =
            ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        return ::close(fd) == 0 && written;
    }

    // The mount is there when the device file shows on another file system than the folder's.
    void WaitUntilServed() {
        struct stat folder_status {};
        ::stat(folder_.c_str(), &folder_status);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            struct stat status {};
            if (::stat(device().c_str(), &status) == 0 && status.st_dev != folder_status.st_dev) {
                ready_ = true;
                return;
            }
            int wait_status = 0;
            if (::waitpid(pid_, &wait_status, WNOHANG) == pid_) {
                pid_ = -1;
                const int code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
                if (code == kCannotMount) {
                    skip_reason_ =
                        "FUSE cannot mount on this machine: the real card's library "
                        "is not tested here";
                } else {
                    failure_ = "kelm_fuse_card ended with status " + std::to_string(code);
                }
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        failure_ = "kelm_fuse_card did not serve within 10 s";
    }

    bool Reaped(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::string folder_;
    std::string mountpoint_;
    pid_t pid_ = -1;
    bool ready_ = false;
    std::string skip_reason_;
    std::string failure_;
};

// In a fixture's SetUp: skips or fails the test unless the mount serves.
#define KELM_REQUIRE_FUSE_CARD(mount)                                              \
    do {                                                                           \
        if (!(mount).skip_reason().empty()) GTEST_SKIP() << (mount).skip_reason(); \
        ASSERT_TRUE((mount).ready()) << (mount).failure();                         \
    } while (false)

}  // namespace kelm::hw::test
