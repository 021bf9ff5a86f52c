#pragma once

// A trace file of the simulated card for one test: a fresh path in the test's temporary folder,
// and the lines the library wrote there.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace kelm::sim::test {

struct TraceFile {
    // Names the file in DOVPCC_SIM_TRACE; call before the library's first routine runs.
    explicit TraceFile(const std::string& name) : path(::testing::TempDir() + name) {
        std::remove(path.c_str());
        setenv("DOVPCC_SIM_TRACE", path.c_str(), 1);
    }
    ~TraceFile() {
        unsetenv("DOVPCC_SIM_TRACE");
        std::remove(path.c_str());
    }

    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::ifstream file(path);
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }
    std::vector<std::string> Violations() const {
        std::vector<std::string> found;
        for (const std::string& line : Lines()) {
            if (!line.empty() && line[0] == '!') found.push_back(line);
        }
        return found;
    }
    std::string Joined(const std::vector<std::string>& lines) const {
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        return all;
    }

    std::string path;
};

// DOVPCC_SIM_CARD=absent for one test. The library reads its settings when it is loaded afresh,
// so a later test in the same process must not inherit them.
struct AbsentCard {
    AbsentCard() { setenv("DOVPCC_SIM_CARD", "absent", 1); }
    ~AbsentCard() { unsetenv("DOVPCC_SIM_CARD"); }
    AbsentCard(const AbsentCard&) = delete;
    AbsentCard& operator=(const AbsentCard&) = delete;
};

}  // namespace kelm::sim::test
