#pragma once

#include "common/acquisition_settings.h"
#include "common/card_ports.h"
#include "common/sample_buffers.h"

namespace kelm {

// Everything the measurement program shares between its windows and commands. The program owns
// exactly one; every test makes its own, so each starts from all zeros.
struct SharedRecords {
    CardPorts ports;
    AcquisitionSettings settings;
    OutputWave output;
    MeasuredWave measured;
};

}  // namespace kelm
