#include "card/card.h"

#include <array>

#include "card/card_protocol.h"
#include "card/dovpcc.h"
#include "card/port_io.h"

namespace kelm::card {
namespace {

// Port numbers and port C values are 16-bit on the library's interface; sums are formed in int
// and wrap into int16_t, which only an impossible port or register number would need.
constexpr int16_t Narrow(int value) { return static_cast<int16_t>(value); }

int16_t LittleEndianAt(const std::array<unsigned char, DOVPCC_RESOURCES_SIZE>& record,
                       std::size_t at) {
    return Narrow(record[at] | (record[at + 1] << 8));
}

bool TransferFits(int16_t count, int16_t row) {
    return count <= kBufferSamples && row >= 0 && row < kBufferRows;
}

// Two's-complement reading of the two bytes.
int16_t SignedSample(int raw) { return Narrow(raw); }

// 32768 - raw, capped at 32767, divided by 4 with ties to even: -8192 to 8192, and a larger
// raw never gives a larger value.
int16_t ScaledSample(int raw) {
    int f = 32768 - raw;
    if (f > 32767) f = 32767;
    int quotient = f >> 2;  // floor division, also for negative f
    const int remainder = f & 3;
    if (remainder > 2 || (remainder == 2 && (quotient & 1) != 0)) ++quotient;
    return Narrow(quotient);
}

// The shared sequence of both uploads; Convert turns raw = lo + 256 * hi into the stored value.
template <int16_t (*Convert)(int)>
void Upload(PortIo& io, const CardPorts& ports, int16_t start, int16_t count, int16_t row,
            MeasuredWave& measured) {
    // Register 9 first (it ends in mode 7), then ports A and B turn to inputs.
    WriteRegister(io, ports, TransferStartRegister, start);
    SetPortDirection(io, ports, DirDataIn);
    const int address = SampleReadAddress(row);
    const int16_t select = Narrow(address + ReadEnableBit + StrobeBit);
    const int16_t release = Narrow(address + ReadEnableBit);
    SampleRow& samples = measured.rows[static_cast<std::size_t>(row)];
    for (int i = 0; i < count; ++i) {
        io.OutPortByte(ports.PortC, select);
        // Port A (low byte) is always read before port B (high byte).
        const int lo = io.InPortByte(ports.PortA);
        const int hi = io.InPortByte(ports.PortB);
        samples[static_cast<std::size_t>(i)] = Convert(lo + 256 * hi);
        io.OutPortByte(ports.PortC, release);
    }
    // Clear the address with the read enable still high, then drop the read enable.
    io.OutPortByte(ports.PortC, ReadEnableBit);
    io.OutPortByte(ports.PortC, 0);
    SetPortDirection(io, ports, DirAllOut);
}

}  // namespace

int16_t DetectCard(PortIo& io, CardPorts& ports) {
    std::array<unsigned char, DOVPCC_RESOURCES_SIZE> record{};
    if (io.GetDovRes(kResourceQueryWhich, record.data()) == 0) return -1;
    const int base = LittleEndianAt(record, kResourceBaseOffset);
    // Port 0 belongs to no card, and zero ports mean "not detected" to every other operation.
    if (base == 0) return -1;
    ports.PortA = Narrow(base + kPortAOffset);
    ports.PortB = Narrow(base + kPortBOffset);
    ports.PortC = Narrow(base + kPortCOffset);
    ports.PortControl = Narrow(base + kPortControlOffset);
    ports.BufferControl = LittleEndianAt(record, kResourceSecondOffset);
    return 0;
}

void SetPortDirection(PortIo& io, const CardPorts& ports, int16_t mode) {
    if (mode < 0 || mode >= static_cast<int>(DirectionTable.size())) return;
    const Direction& direction = DirectionTable[static_cast<std::size_t>(mode)];
    io.OutPortByte(ports.BufferControl, kBufferControlPrepare);
    io.OutPortByte(ports.PortControl, direction.control_word);
    io.OutPortByte(ports.BufferControl, direction.first_byte);
    io.OutPortByte(ports.BufferControl, direction.second_byte);
}

int16_t WriteRegister(PortIo& io, const CardPorts& ports, int16_t reg, int16_t value) {
    SetPortDirection(io, ports, DirAllOut);
    io.OutPortByte(ports.PortC, reg);
    // A truncating remainder: negative values stay negative (-300 goes out as -44).
    io.OutPortByte(ports.PortA, Narrow(value % 256));
    io.OutPortByte(ports.PortC, Narrow(reg + StrobeBit));
    io.OutPortByte(ports.PortC, reg);
    SetPortDirection(io, ports, DirAllOut);
    return 0;
}

int16_t ReadRegister(PortIo& io, const CardPorts& ports, int16_t reg) {
    SetPortDirection(io, ports, DirDataIn);
    io.OutPortByte(ports.PortC, Narrow(reg + ReadEnableBit + StrobeBit));
    const int16_t value = io.InPortByte(ports.PortA);
    io.OutPortByte(ports.PortC, 0);
    SetPortDirection(io, ports, DirAllOut);
    return value;
}

void StartMeasurement(PortIo& io, const CardPorts& ports, const AcquisitionSettings& settings) {
    WriteRegister(io, ports, SampleRateRegister, settings.SampleRateCode);
    WriteRegister(io, ports, LoopCountRegister, settings.LoopCount);
    WriteRegister(io, ports, BlockStartRegister, settings.MemoryBlockStart);
    WriteRegister(io, ports, BlockEndRegister, settings.MemoryBlockEnd);
    WriteRegister(io, ports, ControlRegister, kMeasurementCommand);
}

void StopMeasurement(PortIo& io, const CardPorts& ports) {
    WriteRegister(io, ports, ControlRegister, kMeasurementCommand);
}

int16_t DownloadSamples(PortIo& io, const CardPorts& ports, int16_t start, int16_t count,
                        int16_t row, const OutputWave& output) {
    if (!TransferFits(count, row)) return 0;
    // Mode 7 first, then register 9: the reverse of an upload's set-up.
    SetPortDirection(io, ports, DirAllOut);
    WriteRegister(io, ports, TransferStartRegister, start);
    const int address = SampleWriteAddress(row);
    const int16_t strobe_high = Narrow(address + StrobeBit);
    const int16_t strobe_low = Narrow(address);
    const SampleRow& samples = output.rows[static_cast<std::size_t>(row)];
    for (int i = 0; i < count; ++i) {
        const auto u = static_cast<uint16_t>(samples[static_cast<std::size_t>(i)]);
        io.OutPortByte(ports.PortA, Narrow(u & 0xFF));
        io.OutPortByte(ports.PortB, Narrow(u >> 8));
        // Both bytes move under one strobe pulse; no address-only write comes first.
        io.OutPortByte(ports.PortC, strobe_high);
        io.OutPortByte(ports.PortC, strobe_low);
    }
    SetPortDirection(io, ports, DirAllOut);
    return 0;
}

int16_t UploadSignedSamples(PortIo& io, const CardPorts& ports, int16_t start, int16_t count,
                            int16_t row, MeasuredWave& measured) {
    if (!TransferFits(count, row)) return 0;
    Upload<SignedSample>(io, ports, start, count, row, measured);
    return 0;
}

int16_t UploadScaledSamples(PortIo& io, const CardPorts& ports, int16_t start, int16_t count,
                            int16_t row, MeasuredWave& measured) {
    if (!TransferFits(count, row)) return 0;
    Upload<ScaledSample>(io, ports, start, count, row, measured);
    return 0;
}

}  // namespace kelm::card
