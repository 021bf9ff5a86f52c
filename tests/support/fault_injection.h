#pragma once

// Runs a program under libkelm_fault_injection.so (fault_injection.c) and judges what a writer did
// to its target: every system call of a file writer that can fail (write, fsync, link, rename,
// close) is made to fail once, at its first and at its last call, with the errors of a full disk,
// an exceeded quota or a failing device, and a write is cut short. After each run the target holds
// either its old bytes (the program said why it failed) or the whole new file (the program
// succeeded), the folder holds nothing else, and the new file was synced before its name showed.
//
// The test target defines KELM_FAULT_INJECTION_LIBRARY (the library's path) and
// KELM_ASAN_RUNTIME (the shared AddressSanitizer runtime that must precede it, or "").

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kelm::testing {

// The calls the library counts, as KELM_FAULT names them.
inline const std::vector<std::string>& FaultCalls() {
    static const std::vector<std::string> calls = {"write", "sync", "link", "rename", "close"};
    return calls;
}

struct Fault {
    std::string call;  // one of FaultCalls()
    long at = 0;       // the call's number, from 1
    std::string what;  // EIO, ENOSPC, EDQUOT or short

    std::string Setting() const { return call + ":" + std::to_string(at) + ":" + what; }
    // The program must fail: every fault but a short write, which a writer completes, and a failed
    // close. A close comes after the fsync that already put the bytes on the disk, so a writer may
    // rightly report success with the whole new file; what it may never do is report success with
    // the old one, or leave half of either.
    enum class Outcome { Fails, Succeeds, Either };
    Outcome Expected() const {
        if (what == "short") return Outcome::Succeeds;
        if (call == "close") return Outcome::Either;
        return Outcome::Fails;
    }
    // The text the program's message must carry.
    std::string Reason() const {
        if (what == "EIO") return std::strerror(EIO);
        if (what == "ENOSPC") return std::strerror(ENOSPC);
        if (what == "EDQUOT") return std::strerror(EDQUOT);
        return "";
    }
};

// What the library recorded in one run.
class FaultLog {
public:
    explicit FaultLog(const std::string& path) {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) lines_.push_back(line);
    }

    // How often the program made a watched call of this kind, failed ones included.
    long Count(const std::string& call) const { return Lines("call " + call); }
    // How many lines read exactly line.
    long Lines(const std::string& line) const {
        long count = 0;
        for (const std::string& each : lines_) count += each == line;
        return count;
    }

    // Empty when every time path came to name a file, that file had been synced before; else what
    // went wrong.
    std::string SyncedBeforeVisible(const std::string& path, bool& became_visible) const {
        std::set<std::string> synced;
        became_visible = false;
        for (const std::string& line : lines_) {
            std::istringstream words(line);
            std::string event, file, name;
            words >> event >> file;
            std::getline(words >> std::ws, name);
            if (event == "sync") synced.insert(file);
            if ((event == "link" || event == "rename") && name == path) {
                became_visible = true;
                if (synced.count(file) == 0)
                    return path + " named file " + file + " before any sync of it";
            }
        }
        return "";
    }

    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

// The environment entries that load the library, watching folder (absolute) and logging to log.
inline std::vector<std::string> FaultInjectionEnv(const std::string& folder, const std::string& log,
                                                  const Fault* fault) {
    const std::string asan = KELM_ASAN_RUNTIME;
    std::vector<std::string> env = {
        "LD_PRELOAD=" + (asan.empty() ? "" : asan + ":") + KELM_FAULT_INJECTION_LIBRARY,
        "KELM_FAULT_FOLDER=" + folder, "KELM_FAULT_LOG=" + log,
        "KELM_FAULT=" + (fault != nullptr ? fault->Setting() : "")};
    return env;
}

// The faults to try after a run without one: each call at its first and at its last, the errors
// taken in turn, and the first write cut short.
inline std::vector<Fault> FaultsFor(const FaultLog& clean_run) {
    static const char* const kErrors[] = {"EIO", "ENOSPC", "EDQUOT"};
    std::vector<Fault> faults;
    std::size_t turn = 0;
    for (const std::string& call : FaultCalls()) {
        const long count = clean_run.Count(call);
        if (count >= 1) faults.push_back({call, 1, kErrors[turn++ % 3]});
        if (count >= 2) faults.push_back({call, count, kErrors[turn++ % 3]});
    }
    if (clean_run.Count("write") > 0) faults.push_back({"write", 1, "short"});
    return faults;
}

inline std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in folder.
inline std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// What a writer's process did: its exit status and its standard error.
struct WriterRun {
    int status = -1;
    std::string err;
};
// Runs the writer once with these environment entries added; it writes target.
using RunWriter = std::function<WriterRun(const std::vector<std::string>& env)>;

// Runs the writer into target (in a folder of its own, with nothing else in it) under no fault,
// onto a new and onto an old target, and then under each fault of FaultsFor, judging every run.
inline void CheckWriterUnderFaults(const std::filesystem::path& target, const RunWriter& run) {
    namespace fs = std::filesystem;
    const fs::path folder = target.parent_path();
    const fs::path log = folder.parent_path() / (target.filename().string() + ".faults");
    const std::string old_bytes = "old contents, to be kept whole\r\n";
    const std::vector<std::string> only_target = {target.filename().string()};
    const auto write_old = [&] { std::ofstream(target, std::ios::binary) << old_bytes; };

    // Without a fault: a new target, then an old one. Each is synced before it is named.
    fs::remove(target);
    fs::remove(log);
    WriterRun clean = run(FaultInjectionEnv(folder.string(), log.string(), nullptr));
    ASSERT_EQ(clean.status, 0) << clean.err;
    bool visible = false;
    EXPECT_EQ(FaultLog(log.string()).SyncedBeforeVisible(target.string(), visible), "");
    EXPECT_TRUE(visible) << "the new file never came to be named " << target;
    const std::uintmax_t new_size = fs::file_size(target);

    write_old();
    fs::remove(log);
    clean = run(FaultInjectionEnv(folder.string(), log.string(), nullptr));
    ASSERT_EQ(clean.status, 0) << clean.err;
    const FaultLog counted(log.string());
    EXPECT_EQ(counted.SyncedBeforeVisible(target.string(), visible), "");
    EXPECT_TRUE(visible) << "the new file never came to replace " << target;
    EXPECT_EQ(FolderNames(folder), only_target);
    const std::vector<Fault> faults = FaultsFor(counted);
    ASSERT_GE(counted.Count("write"), 1);
    ASSERT_GE(counted.Count("sync"), 1) << "the writer never syncs the file";

    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.Setting());
        write_old();
        fs::remove(log);
        const WriterRun faulty = run(FaultInjectionEnv(folder.string(), log.string(), &fault));
        const FaultLog seen(log.string());
        // The run is only worth judging if the fault was made.
        ASSERT_EQ(seen.Lines("fault " + fault.call + " " + fault.what), 1);
        EXPECT_EQ(FolderNames(folder), only_target) << "a temporary file was left";
        const std::string now = FileBytes(target);
        if (faulty.status != 0) {
            EXPECT_NE(fault.Expected(), Fault::Outcome::Succeeds) << faulty.err;
            EXPECT_TRUE(now == old_bytes) << "the old file changed: " << now.substr(0, 200);
            EXPECT_NE(faulty.err.find(fault.Reason()), std::string::npos)
                << "no reason given: " << faulty.err;
        } else {
            EXPECT_NE(fault.Expected(), Fault::Outcome::Fails) << "reported success";
            EXPECT_EQ(now.size(), new_size) << "the new file is not whole";
            EXPECT_EQ(seen.SyncedBeforeVisible(target.string(), visible), "");
            EXPECT_TRUE(visible);
        }
    }
    fs::remove(log);
}

}  // namespace kelm::testing
