#pragma once

// A command of kelm with the exit status it must end with, shared by the command line's tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelm_process.h"

namespace kelm::testing {

// A command that ends with a given exit status, and what standard error then holds.
struct ExitCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;  // added to the folder's own
    int status;
    const char* in_err;  // a text standard error must hold ("" for nothing at all)
};

// Runs the case's command in the folder and checks its exit status and standard error.
inline KelmRun RunExitCase(const ExitCase& c, const std::string& folder,
                           std::vector<std::string> env = {}) {
    env.insert(env.end(), c.env.begin(), c.env.end());
    KelmRun run = RunKelm(c.args, folder, env);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (*c.in_err == '\0')
        EXPECT_EQ(run.err, "");
    else
        EXPECT_NE(run.err.find(c.in_err), std::string::npos) << run.err;
    return run;
}

}  // namespace kelm::testing
