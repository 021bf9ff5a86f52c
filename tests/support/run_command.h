#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace kelm::testing {

// Runs a shell command and returns what it wrote to standard output; its exit status goes into
// status (-1 when it could not run or was killed).
inline std::string RunCommand(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    char buffer[65536];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int raw = pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

}  // namespace kelm::testing
