#pragma once

// The card operations: detection, port directions, registers, the two measurement commands and
// the sample transfers. Every one reaches the ports only through a PortIo. They take the ports as
// given: only a detected card's ports may be passed, which session/card.h makes sure of in one
// place for every caller.
//
// Each operation but SetPortDirection returns a CardResult: Failed with the library's word when
// the port library reported a failed access (PortIo::LibraryError), so that nothing is built on
// the bytes of a card that was pulled. The transfers ask between blocks of kBlockSamples samples,
// where they also ask the caller whether to go on.

#include <cstdint>
#include <functional>

#include "card/card_result.h"
#include "common/acquisition_settings.h"
#include "common/card_ports.h"
#include "common/sample_buffers.h"

namespace kelm::card {

class PortIo;  // the seam to the port library: card/port_io.h

// A transfer moves its samples in blocks of one card memory block each, and looks up between
// two blocks.
inline constexpr int kBlockSamples = 1024;

// Called between two blocks of a transfer with the samples moved so far; false ends the transfer
// there (Cancelled), after its closing steps, so the ports rest in mode 7 as after any transfer.
using BetweenBlocks = std::function<bool(int samples_done)>;

// Done when a card was found and ports filled; NoCard (with the library's word, if any) when
// there is none, and the ports stay zero.
CardResult DetectCard(PortIo& io, CardPorts& ports);

void SetPortDirection(PortIo& io, const CardPorts& ports, int16_t mode);
CardResult WriteRegister(PortIo& io, const CardPorts& ports, int16_t reg, int16_t value);
// value: the byte read, 0 to 255.
CardResult ReadRegister(PortIo& io, const CardPorts& ports, int16_t reg, int16_t& value);

// GO: writes rate, loop count and memory block, then 7 into the control register. STOP: the
// same 7 into the control register.
CardResult StartMeasurement(PortIo& io, const CardPorts& ports,
                            const AcquisitionSettings& settings);
CardResult StopMeasurement(PortIo& io, const CardPorts& ports);
// GO and STOP write the one toggle command, so STOP goes only to a card whose control register
// reads 1 (recording): a card that ended its recording by itself is not started again, and a
// card left running is stopped before a GO that it would take for STOP.
CardResult StopIfRunning(PortIo& io, const CardPorts& ports);

// Samples 0 to count - 1 of one row; start goes to the transfer start register only. A count
// above 8193 or a row outside 0 to 2 is refused whole (Done, no access).
CardResult DownloadSamples(PortIo& io, const CardPorts& ports, int16_t start, int16_t count,
                           int16_t row, const OutputWave& output,
                           const BetweenBlocks& between = {});
CardResult UploadSignedSamples(PortIo& io, const CardPorts& ports, int16_t start, int16_t count,
                               int16_t row, MeasuredWave& measured,
                               const BetweenBlocks& between = {});
CardResult UploadScaledSamples(PortIo& io, const CardPorts& ports, int16_t start, int16_t count,
                               int16_t row, MeasuredWave& measured,
                               const BetweenBlocks& between = {});

}  // namespace kelm::card
