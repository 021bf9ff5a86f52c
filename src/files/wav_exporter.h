#pragma once

#include "files/results_exporter.h"

namespace kelm {

// A WAV file of three channels (output, A, B) of 32-bit floats at the rate in Hz, as audio tools
// and numeric libraries read it. A value is count / 32768, so the card's full scale is -1 to 1.
class WavExporter : public ResultsExporter {
public:
    bool Encode(const ExportedMeasurement& measurement, std::string& bytes) const override;
};

}  // namespace kelm
