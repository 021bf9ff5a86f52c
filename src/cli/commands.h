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
    int average = 1;    // recordings whose sample-by-sample mean is saved, 1 to 256
    bool json = false;  // a summary on standard output once the results file is written
};
ExitStatus RunMeasure(const MeasureOptions& options, Console& console);

struct BodeOptions {
    std::string rate = "10.24";
    double from = 20;
    double to = 4000;
    int points = 40;
    std::string mode = "single";
    double amplitude = 20000;
    int loops = 2;
    std::string output;         // empty: the CSV to standard output (unless --json)
    std::string results;        // non-empty: analyse this results file instead of measuring
    bool rate_given = false;    // with results: false takes the rate of the file's code
    bool transient_ok = false;  // with results: analyse a recording not in steady state too
    bool from_given = false;    // false: from is raised to the lowest tone of the rate
    bool json = false;
    int average = 1;              // recordings averaged per measurement, 1 to 256
    bool no_calibration = false;  // leave the rate's thru calibration out
    std::string fit = "first";    // first or second: the model fitted for the JSON summary
    std::string mask;             // non-empty: judge the curve against this limit mask
    bool impedance = false;       // add the impedance columns, with r_ref_ohm in series
    double r_ref_ohm = 0;
};
ExitStatus RunBode(const BodeOptions& options, Console& console);

struct CalibrateOptions {
    std::string action;  // thru, inputs, set or show
    std::string rate;
    int average = 1;
    std::optional<double> output_volts;
    bool json = false;
};
ExitStatus RunCalibrate(const CalibrateOptions& options, Console& console);

struct AnalyzeOptions {
    std::string results;
    std::optional<std::string> rate;  // empty: the rate of the file's code
    bool json = false;
};
ExitStatus RunAnalyze(const AnalyzeOptions& options, Console& console);

struct ExportOptions {
    std::string results;
    std::string format;
    std::string output;            // empty: DefaultExportName
    std::string units = "counts";  // or volts, through the rate's calibration
};
ExitStatus RunExport(const ExportOptions& options, Console& console);
// results.csv with the format's extension (results.sr, results.wav); results-export.csv where that
// would be the results file itself.
std::string DefaultExportName(const std::string& results_path, const std::string& format_name);

// "sine", "square", "triangle", "sweep".
std::vector<std::string> WaveNames();

// The rate list's texts, as the windows list them: "2048, 1024, ... 2.56".
std::string RateTexts();

// --average K of measure, bode and calibrate thru: true when K is 1 to 256, else the note
// "--average K: 1 to 256" is reported.
bool AverageInRange(int average, Console& console);

}  // namespace kelm::cli
