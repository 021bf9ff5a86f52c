/*
 * Wraps the port library for one card. Every method except Detect first checks detected() and,
 * when no card was detected, returns NoCard. Otherwise it forwards to the matching card:: function
 * with the borrowed io_ and ports_. Detect is the only method that writes the shared ports record.
 */
#include "session/card.h"

#include "card/card.h"
#include "card/port_io.h"

namespace kelm {

namespace {

// A NoCard status with a default detail.
CardResult NoCard() { return {CardStatus::NoCard, {}}; }

}  // namespace

// Resets the shared record first, so the ports it holds afterwards are only those that this
// detection fills in.
CardResult Card::Detect() {
    ports_ = CardPorts{};
    return card::DetectCard(io_, ports_);
}

// The library call gives no result, so once a card is detected this method always reports success.
CardResult Card::SetPortDirection(int16_t mode) {
    if (!detected()) return NoCard();
    card::SetPortDirection(io_, ports_, mode);
    return {};
}

CardResult Card::WriteRegister(int16_t reg, int16_t value) {
    if (!detected()) return NoCard();
    return card::WriteRegister(io_, ports_, reg, value);
}

CardResult Card::ReadRegister(int16_t reg, int16_t& value) {
    if (!detected()) return NoCard();
    return card::ReadRegister(io_, ports_, reg, value);
}

CardResult Card::StartMeasurement(const AcquisitionSettings& settings) {
    if (!detected()) return NoCard();
    return card::StartMeasurement(io_, ports_, settings);
}

CardResult Card::StopMeasurement() {
    if (!detected()) return NoCard();
    return card::StopMeasurement(io_, ports_);
}

CardResult Card::StopIfRunning() {
    if (!detected()) return NoCard();
    return card::StopIfRunning(io_, ports_);
}

CardResult Card::DownloadSamples(int16_t start, int16_t count, int16_t row,
                                 const OutputWave& output, const card::BetweenBlocks& between) {
    if (!detected()) return NoCard();
    return card::DownloadSamples(io_, ports_, start, count, row, output, between);
}

CardResult Card::UploadSignedSamples(int16_t start, int16_t count, int16_t row,
                                     MeasuredWave& measured, const card::BetweenBlocks& between) {
    if (!detected()) return NoCard();
    return card::UploadSignedSamples(io_, ports_, start, count, row, measured, between);
}

CardResult Card::UploadScaledSamples(int16_t start, int16_t count, int16_t row,
                                     MeasuredWave& measured, const card::BetweenBlocks& between) {
    if (!detected()) return NoCard();
    return card::UploadScaledSamples(io_, ports_, start, count, row, measured, between);
}

}  // namespace kelm
