#pragma once

// The commands of kelm, each run from an options record that the parser (kelm_app.cpp) filled.
// Texts that several places show (the wave names, the rate list) come from here too.

#include <optional>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/exit_status.h"

namespace kelm::cli {

struct InfoOptions {
    bool json = false;
};
ExitStatus RunInfo(const InfoOptions& options, Console& console);

struct GenOptions {
    std::string wave;
    std::string frequency = "100";
    std::string rate = "10.24";
    std::string amplitude = "20000";
    std::string output = "input.csv";
};
ExitStatus RunGen(const GenOptions& options, Console& console);
struct MeasureOptions {
    std::string wave;
    std::string output = "default.csv";
    std::string settings;  // empty: Kelm_run's settings file
    // Each given option overrides its field of the settings file.
    std::optional<std::string> rate;
    std::optional<std::string> loops;
    std::optional<std::string> blocks;    // START:END
    std::optional<std::string> channels;  // a, b, a,b or none
};
ExitStatus RunMeasure(const MeasureOptions& options, Console& console);

// "sine", "square", "triangle", "sweep".
std::vector<std::string> WaveNames();

// The rate list's texts, as the windows list them: "2048, 1024, ... 2.56".
std::string RateTexts();

}  // namespace kelm::cli
