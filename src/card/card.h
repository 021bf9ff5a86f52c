#pragma once

// The card operations: detection, port directions, registers, the two measurement commands and
// the sample transfers. Every one reaches the ports only through a PortIo. They take the ports as
// given: only a detected card's ports may be passed, which session/card.h makes sure of in one
// place for every caller.

#include <cstdint>

#include "common/acquisition_settings.h"
#include "common/card_ports.h"
#include "common/sample_buffers.h"

namespace kelm::card {

class PortIo;  // the seam to the port library: card/port_io.h

// 0 when a card was found and ports filled; -1 when there is none (ports stay zero).
int16_t DetectCard(PortIo& io, CardPorts& ports);

void SetPortDirection(PortIo& io, const CardPorts& ports, int16_t mode);
int16_t WriteRegister(PortIo& io, const CardPorts& ports, int16_t reg, int16_t value);
int16_t ReadRegister(PortIo& io, const CardPorts& ports, int16_t reg);

// GO: writes rate, loop count and memory block, then 7 into the control register. STOP: the
// same 7 into the control register.
void StartMeasurement(PortIo& io, const CardPorts& ports, const AcquisitionSettings& settings);
void StopMeasurement(PortIo& io, const CardPorts& ports);

// Samples 0 to count - 1 of one row; start goes to the transfer start register only. A count
// above 8193 or a row outside 0 to 2 is refused whole. All return 0.
int16_t DownloadSamples(PortIo& io, const CardPorts& ports, int16_t start, int16_t count,
                        int16_t row, const OutputWave& output);
int16_t UploadSignedSamples(PortIo& io, const CardPorts& ports, int16_t start, int16_t count,
                            int16_t row, MeasuredWave& measured);
int16_t UploadScaledSamples(PortIo& io, const CardPorts& ports, int16_t start, int16_t count,
                            int16_t row, MeasuredWave& measured);

}  // namespace kelm::card
