#pragma once

// A card as the front ends use it: the port library bundled with the ports found by detection.
// Every operation first asks whether a card was detected and, when none was, returns
// CardStatus::NoCard without touching a port or a buffer. This is the one place that guard
// lives; the operations of card/card.h below it take the ports as given.

#include <cstdint>

#include "common/acquisition_settings.h"
#include "common/card_ports.h"
#include "common/sample_buffers.h"

namespace kelm {

namespace card {
class PortIo;
}

enum class CardStatus {
    Done,
    NoCard,  // no card was detected: nothing was sent or read
};

class Card {
public:
    // Borrows both: the port library and the ports record, which detection fills. The record is
    // the program's shared one, so windows that show the ports see what detection found.
    Card(card::PortIo& io, CardPorts& ports) : io_(io), ports_(ports) {}

    // Asks the port library for the card's resources and fills the ports; NoCard (ports all
    // zero) when there is none.
    CardStatus Detect();
    bool detected() const { return ports_.detected(); }
    const CardPorts& ports() const { return ports_; }

    CardStatus SetPortDirection(int16_t mode);
    CardStatus WriteRegister(int16_t reg, int16_t value);
    // The register's byte, 0 to 255, or NoCard.
    CardStatus ReadRegister(int16_t reg, int16_t& value);

    // GO and STOP on the card's registers only; the buffers are the session's business.
    CardStatus StartMeasurement(const AcquisitionSettings& settings);
    CardStatus StopMeasurement();

    // Samples 0 to count - 1 of one row; see card/card.h.
    CardStatus DownloadSamples(int16_t start, int16_t count, int16_t row, const OutputWave& output);
    CardStatus UploadSignedSamples(int16_t start, int16_t count, int16_t row,
                                   MeasuredWave& measured);
    CardStatus UploadScaledSamples(int16_t start, int16_t count, int16_t row,
                                   MeasuredWave& measured);

private:
    card::PortIo& io_;
    CardPorts& ports_;
};

}  // namespace kelm
