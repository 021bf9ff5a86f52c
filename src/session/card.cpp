#include "session/card.h"

#include "card/card.h"
#include "card/port_io.h"

namespace kelm {

CardStatus Card::Detect() {
    ports_ = CardPorts{};
    return card::DetectCard(io_, ports_) == 0 ? CardStatus::Done : CardStatus::NoCard;
}

CardStatus Card::SetPortDirection(int16_t mode) {
    if (!detected()) return CardStatus::NoCard;
    card::SetPortDirection(io_, ports_, mode);
    return CardStatus::Done;
}

CardStatus Card::WriteRegister(int16_t reg, int16_t value) {
    if (!detected()) return CardStatus::NoCard;
    card::WriteRegister(io_, ports_, reg, value);
    return CardStatus::Done;
}

CardStatus Card::ReadRegister(int16_t reg, int16_t& value) {
    if (!detected()) return CardStatus::NoCard;
    value = card::ReadRegister(io_, ports_, reg);
    return CardStatus::Done;
}

CardStatus Card::StartMeasurement(const AcquisitionSettings& settings) {
    if (!detected()) return CardStatus::NoCard;
    card::StartMeasurement(io_, ports_, settings);
    return CardStatus::Done;
}

CardStatus Card::StopMeasurement() {
    if (!detected()) return CardStatus::NoCard;
    card::StopMeasurement(io_, ports_);
    return CardStatus::Done;
}

CardStatus Card::DownloadSamples(int16_t start, int16_t count, int16_t row,
                                 const OutputWave& output) {
    if (!detected()) return CardStatus::NoCard;
    card::DownloadSamples(io_, ports_, start, count, row, output);
    return CardStatus::Done;
}

CardStatus Card::UploadSignedSamples(int16_t start, int16_t count, int16_t row,
                                     MeasuredWave& measured) {
    if (!detected()) return CardStatus::NoCard;
    card::UploadSignedSamples(io_, ports_, start, count, row, measured);
    return CardStatus::Done;
}

CardStatus Card::UploadScaledSamples(int16_t start, int16_t count, int16_t row,
                                     MeasuredWave& measured) {
    if (!detected()) return CardStatus::NoCard;
    card::UploadScaledSamples(io_, ports_, start, count, row, measured);
    return CardStatus::Done;
}

}  // namespace kelm
