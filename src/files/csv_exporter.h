#pragma once

#include "files/results_exporter.h"

namespace kelm {

// CSV that a program reads without tricks: the header line "time_s,output,a,b", then one row per
// sample: the time in seconds from the rate (shortest exact decimal, "." as the decimal point
// whatever the locale) and the three counts; with volts the header "time_s,output_v,a_v,b_v" and
// the volts (shortest exact decimal of the double). LF line ends. The separator is ","; or, for
// spreadsheets of the locales that write a decimal comma, ";" with "," as the decimal mark.
class CsvExporter : public ResultsExporter {
public:
    explicit CsvExporter(char separator) : separator_(separator) {}
    bool Encode(const ExportedMeasurement& measurement, std::string& bytes) const override;

private:
    char separator_;
};

}  // namespace kelm
