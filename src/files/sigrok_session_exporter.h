#pragma once

#include <cstdint>
#include <string>

#include "files/results_exporter.h"

namespace kelm {

// A sigrok session file (.sr, version 2), which PulseView and sigrok-cli open: a ZIP archive of
// "version", "metadata" and one entry per analog channel, "analog-1-K-1" (K = 1, 2, 3 for OUT, A
// and B), holding little-endian 32-bit floats: volts when the measurement has a scale, else the
// counts unchanged in channels named "OUT (counts)", "A (counts)", "B (counts)", since sigrok
// shows every value as volts, having no unit for counts.
class SigrokSessionExporter : public ResultsExporter {
public:
    bool Encode(const ExportedMeasurement& measurement, std::string& bytes) const override;
};

// A sample rate as sigrok writes it into "metadata": "10.24 kHz", "2.048 MHz", "512 kHz".
std::string SigrokRateText(uint64_t hz);

// The "metadata" entry for three analog channels at rate_hz, holding volts or counts.
std::string SigrokMetadata(uint64_t hz, bool volts);

}  // namespace kelm
