#pragma once

// The commands of kelm, each run from an options record that the parser (kelm_app.cpp) filled.
// Texts that several places show (the wave names, the rate list) come from here too.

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
struct ExportOptions {
    std::string results;
    std::string format;
    std::string output;  // empty: DefaultExportName
};
ExitStatus RunExport(const ExportOptions& options, Console& console);
// results.csv with the format's extension (results.sr, results.wav); results-export.csv where that
// would be the results file itself.
std::string DefaultExportName(const std::string& results_path, const std::string& format_name);

// "sine", "square", "triangle", "sweep".
std::vector<std::string> WaveNames();

// The rate list's texts, as the windows list them: "2048, 1024, ... 2.56".
std::string RateTexts();

}  // namespace kelm::cli
