#pragma once

// The built kelm program, run as a script runs it: its own process, arguments, working folder and
// environment, with standard output and error captured in files of the test's folder.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/run_command.h"

extern char** environ;

namespace kelm::testing {

struct KelmRun {
    int status = -1;  // the exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One run of kelm, started at construction. env holds NAME=VALUE entries that replace the test's
// own; the simulated card's settings and the language variables are cleared unless given.
class KelmProcess {
public:
    // err_terminal: standard error is this descriptor (a terminal's) instead of a file.
    KelmProcess(const std::vector<std::string>& args, const std::string& folder,
                const std::vector<std::string>& env = {}, int err_terminal = -1)
        : out_path_(CapturePath("stdout")), err_path_(CapturePath("stderr")) {
        std::vector<std::string> argv_text{KELM_PROGRAM};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<std::string> env_text;
        auto replaced = [&env](const std::string& entry) {
            const std::string name = entry.substr(0, entry.find('='));
            if (name == "DOVPCC_SIM_CARD" || name == "DOVPCC_SIM_TRACE") return true;
            // The language is the test's to choose, never the caller's: none set gives Japanese.
            for (const char* language :
                 {"KELM_LANGUAGE", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
                if (name == language) return true;
            for (const std::string& given : env)
                if (given.substr(0, given.find('=')) == name) return true;
            return false;
        };
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (!replaced(*entry)) env_text.emplace_back(*entry);
        env_text.insert(env_text.end(), env.begin(), env.end());

        std::vector<char*> argv_list, env_list;
        for (std::string& text : argv_text) argv_list.push_back(text.data());
        for (std::string& text : env_text) env_list.push_back(text.data());
        argv_list.push_back(nullptr);
        env_list.push_back(nullptr);

        pid_ = fork();
        if (pid_ == 0) {
            // Only calls that are safe after fork from here on.
            const int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = err_terminal >= 0
                                ? err_terminal
                                : open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int in = open("/dev/null", O_RDONLY);
            if (out < 0 || err < 0 || in < 0 || chdir(folder.c_str()) != 0) _exit(127);
            dup2(in, STDIN_FILENO);
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            execve(argv_list[0], argv_list.data(), env_list.data());
            _exit(127);
        }
    }
    ~KelmProcess() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        unlink(out_path_.c_str());
        unlink(err_path_.c_str());
    }
    KelmProcess(const KelmProcess&) = delete;
    KelmProcess& operator=(const KelmProcess&) = delete;

    pid_t pid() const { return pid_; }

    // What the run has written to standard error so far.
    std::string ErrSoFar() const { return ReadWhole(err_path_); }

    // Waits for the end of the run.
    KelmRun Wait() {
        KelmRun run;
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
            waited_ = true;
            if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
        }
        run.out = ReadWhole(out_path_);
        run.err = ReadWhole(err_path_);
        return run;
    }

private:
    // Beside the test's files, not among them: a test may check what its folder holds.
    static std::string CapturePath(const char* stream) {
        static int runs = 0;
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kelm-test-" +
               std::to_string(getpid()) + "-" + std::to_string(++runs) + "." + stream;
    }

    std::string out_path_;
    std::string err_path_;
    pid_t pid_ = -1;
    bool waited_ = false;
};

inline KelmRun RunKelm(const std::vector<std::string>& args, const std::string& folder,
                       const std::vector<std::string>& env = {}) {
    KelmProcess process(args, folder, env);
    return process.Wait();
}

// text in single quotes for the shell.
inline std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return quoted + "'";
}

// Runs a shell command line in folder with $KELM naming the program, as a script would; out is
// what the line writes to standard output.
inline KelmRun RunShell(const std::string& folder, const std::string& line) {
    int status = -1;
    const std::string out = RunCommand(
        "cd " + Quoted(folder) + " && KELM=" + Quoted(KELM_PROGRAM) + " sh -c " + Quoted(line),
        status);
    return {status, out, ""};
}

}  // namespace kelm::testing
