#pragma once

// A card as the front ends use it: the port library bundled with the ports found by detection.
// Every operation first asks whether a card was detected and, when none was, returns
// CardStatus::NoCard without touching a port or a buffer. This is the one place that guard
// lives; the operations of card/card.h below it take the ports as given. A port access that the
// library reports as failed comes back as CardStatus::Failed with the library's word.

#include <cstdint>

#include "card/card.h"
#include "card/card_result.h"
#include "common/acquisition_settings.h"
#include "common/card_ports.h"
#include "common/sample_buffers.h"

namespace kelm {

namespace card {
class PortIo;
}

class Card {
public:
    // Borrows both: the port library and the ports record, which detection fills. The record is
    // the program's shared one, so windows that show the ports see what detection found.
    Card(card::PortIo& io, CardPorts& ports) : io_(io), ports_(ports) {}

    // Asks the port library for the card's resources and fills the ports; NoCard (ports all
    // zero) when there is none.
    CardResult Detect();
    bool detected() const { return ports_.detected(); }
    const CardPorts& ports() const { return ports_; }

    CardResult SetPortDirection(int16_t mode);
    CardResult WriteRegister(int16_t reg, int16_t value);
    // The register's byte, 0 to 255, or NoCard.
    CardResult ReadRegister(int16_t reg, int16_t& value);

    // GO and STOP on the card's registers only; the buffers are the session's business.
    CardResult StartMeasurement(const AcquisitionSettings& settings);
    CardResult StopMeasurement();
    // STOP only when the card records: GO and STOP are one toggle (card/card.h).
    CardResult StopIfRunning();

    // Samples 0 to count - 1 of one row; see card/card.h. between is asked between two blocks of
    // samples and may end the transfer there.
    CardResult DownloadSamples(int16_t start, int16_t count, int16_t row, const OutputWave& output,
                               const card::BetweenBlocks& between = {});
    CardResult UploadSignedSamples(int16_t start, int16_t count, int16_t row,
                                   MeasuredWave& measured, const card::BetweenBlocks& between = {});
    CardResult UploadScaledSamples(int16_t start, int16_t count, int16_t row,
                                   MeasuredWave& measured, const card::BetweenBlocks& between = {});

private:
    card::PortIo& io_;
    CardPorts& ports_;
};

}  // namespace kelm
