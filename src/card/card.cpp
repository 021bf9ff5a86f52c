#include "card/card.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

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

// Failed with the library's word when it reports a failed access, else Done.
CardResult Outcome(const PortIo& io) {
    std::string reason = io.LibraryError();
    if (reason.empty()) return {};
    return {CardStatus::Failed, std::move(reason)};
}

// Between two blocks: a failed library ends the transfer, and so does the caller's no.
CardResult BetweenTwoBlocks(const PortIo& io, int samples_done, const BetweenBlocks& between) {
    if (CardResult failed = Outcome(io); !failed.ok()) return failed;
    if (between && !between(samples_done)) return {CardStatus::Cancelled, {}};
    return {};
}

// Runs move(i) for samples 0 to count - 1 in blocks of kBlockSamples, looking up between two
// blocks; the first result that is not Done ends the loop and is returned.
template <typename Move>
CardResult MoveInBlocks(const PortIo& io, int count, const BetweenBlocks& between, Move move) {
    for (int i = 0; i < count;) {
        const int block_end = std::min(count, i + kBlockSamples);
        for (; i < block_end; ++i) move(i);
        if (i < count) {
            if (CardResult stop = BetweenTwoBlocks(io, i, between); !stop.ok()) return stop;
        }
    }
    return {};
}

// The shared sequence of both uploads; Convert turns raw = lo + 256 * hi into the stored value.
template <int16_t (*Convert)(int)>
CardResult Upload(PortIo& io, const CardPorts& ports, int16_t start, int16_t count, int16_t row,
                  MeasuredWave& measured, const BetweenBlocks& between) {
    // Register 9 first (it ends in mode 7), then ports A and B turn to inputs.
    if (CardResult set = WriteRegister(io, ports, TransferStartRegister, start); !set.ok())
        return set;
    SetPortDirection(io, ports, DirDataIn);
    const int address = SampleReadAddress(row);
    const int16_t select = Narrow(address + ReadEnableBit + StrobeBit);
    const int16_t release = Narrow(address + ReadEnableBit);
    SampleRow& samples = measured.rows[static_cast<std::size_t>(row)];
    CardResult result = MoveInBlocks(io, count, between, [&](int i) {
        io.OutPortByte(ports.PortC, select);
        // Port A (low byte) is always read before port B (high byte).
        const int lo = io.InPortByte(ports.PortA);
        const int hi = io.InPortByte(ports.PortB);
        samples[static_cast<std::size_t>(i)] = Convert(lo + 256 * hi);
        io.OutPortByte(ports.PortC, release);
    });
    // Clear the address with the read enable still high, then drop the read enable; also after a
    // transfer that ended early, so the card is left as after any upload.
    io.OutPortByte(ports.PortC, ReadEnableBit);
    io.OutPortByte(ports.PortC, 0);
    SetPortDirection(io, ports, DirAllOut);
    if (result.ok()) result = Outcome(io);
    return result;
}

}  // namespace

CardResult DetectCard(PortIo& io, CardPorts& ports) {
    std::array<unsigned char, DOVPCC_RESOURCES_SIZE> record{};
    if (io.GetDovRes(kResourceQueryWhich, record.data()) == 0)
        return {CardStatus::NoCard, io.LibraryError()};
    const int base = LittleEndianAt(record, kResourceBaseOffset);
    // Port 0 belongs to no card, and zero ports mean "not detected" to every other operation.
    if (base == 0) return {CardStatus::NoCard, {}};
    ports.PortA = Narrow(base + kPortAOffset);
    ports.PortB = Narrow(base + kPortBOffset);
    ports.PortC = Narrow(base + kPortCOffset);
    ports.PortControl = Narrow(base + kPortControlOffset);
    ports.BufferControl = LittleEndianAt(record, kResourceSecondOffset);
    return {};
}

void SetPortDirection(PortIo& io, const CardPorts& ports, int16_t mode) {
    if (mode < 0 || mode >= static_cast<int>(DirectionTable.size())) return;
    const Direction& direction = DirectionTable[static_cast<std::size_t>(mode)];
    io.OutPortByte(ports.BufferControl, kBufferControlPrepare);
    io.OutPortByte(ports.PortControl, direction.control_word);
    io.OutPortByte(ports.BufferControl, direction.first_byte);
    io.OutPortByte(ports.BufferControl, direction.second_byte);
}

CardResult WriteRegister(PortIo& io, const CardPorts& ports, int16_t reg, int16_t value) {
    SetPortDirection(io, ports, DirAllOut);
    io.OutPortByte(ports.PortC, reg);
    // A truncating remainder: negative values stay negative (-300 goes out as -44).
    io.OutPortByte(ports.PortA, Narrow(value % 256));
    io.OutPortByte(ports.PortC, Narrow(reg + StrobeBit));
    io.OutPortByte(ports.PortC, reg);
    SetPortDirection(io, ports, DirAllOut);
    return Outcome(io);
}

CardResult ReadRegister(PortIo& io, const CardPorts& ports, int16_t reg, int16_t& value) {
    SetPortDirection(io, ports, DirDataIn);
    io.OutPortByte(ports.PortC, Narrow(reg + ReadEnableBit + StrobeBit));
    value = io.InPortByte(ports.PortA);
    io.OutPortByte(ports.PortC, 0);
    SetPortDirection(io, ports, DirAllOut);
    return Outcome(io);
}

CardResult StartMeasurement(PortIo& io, const CardPorts& ports,
                            const AcquisitionSettings& settings) {
    // A register that did not arrive ends GO before the command: the card is not started on
    // half its settings.
    const std::pair<int16_t, int16_t> writes[] = {
        {SampleRateRegister, settings.SampleRateCode},
        {LoopCountRegister, settings.LoopCount},
        {BlockStartRegister, settings.MemoryBlockStart},
        {BlockEndRegister, settings.MemoryBlockEnd},
        {ControlRegister, kMeasurementCommand},
    };
    for (const auto& [reg, value] : writes) {
        if (CardResult written = WriteRegister(io, ports, reg, value); !written.ok())
            return written;
    }
    return {};
}

CardResult StopMeasurement(PortIo& io, const CardPorts& ports) {
    return WriteRegister(io, ports, ControlRegister, kMeasurementCommand);
}

CardResult StopIfRunning(PortIo& io, const CardPorts& ports) {
    int16_t control = 0;
    if (CardResult read = ReadRegister(io, ports, ControlRegister, control); !read.ok())
        return read;
    if (control != kControlRunning) return {};
    return StopMeasurement(io, ports);
}

CardResult DownloadSamples(PortIo& io, const CardPorts& ports, int16_t start, int16_t count,
                           int16_t row, const OutputWave& output, const BetweenBlocks& between) {
    if (!TransferFits(count, row)) return {};
    // Mode 7 first, then register 9: the reverse of an upload's set-up.
    SetPortDirection(io, ports, DirAllOut);
    if (CardResult set = WriteRegister(io, ports, TransferStartRegister, start); !set.ok())
        return set;
    const int address = SampleWriteAddress(row);
    const int16_t strobe_high = Narrow(address + StrobeBit);
    const int16_t strobe_low = Narrow(address);
    const SampleRow& samples = output.rows[static_cast<std::size_t>(row)];
    CardResult result = MoveInBlocks(io, count, between, [&](int i) {
        const auto u = static_cast<uint16_t>(samples[static_cast<std::size_t>(i)]);
        io.OutPortByte(ports.PortA, Narrow(u & 0xFF));
        io.OutPortByte(ports.PortB, Narrow(u >> 8));
        // Both bytes move under one strobe pulse; no address-only write comes first.
        io.OutPortByte(ports.PortC, strobe_high);
        io.OutPortByte(ports.PortC, strobe_low);
    });
    SetPortDirection(io, ports, DirAllOut);
    if (result.ok()) result = Outcome(io);
    return result;
}

CardResult UploadSignedSamples(PortIo& io, const CardPorts& ports, int16_t start, int16_t count,
                               int16_t row, MeasuredWave& measured, const BetweenBlocks& between) {
    if (!TransferFits(count, row)) return {};
    return Upload<SignedSample>(io, ports, start, count, row, measured, between);
}

CardResult UploadScaledSamples(PortIo& io, const CardPorts& ports, int16_t start, int16_t count,
                               int16_t row, MeasuredWave& measured, const BetweenBlocks& between) {
    if (!TransferFits(count, row)) return {};
    return Upload<ScaledSample>(io, ports, start, count, row, measured, between);
}

}  // namespace kelm::card
