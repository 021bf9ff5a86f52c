/*
 * A simulated card behind the port library. InPortByte and OutPortByte decode the port, drive a
 * modeled 8255, and check both the bus-buffer direction protocol and the port C strobe protocol,
 * reporting each breach to the ProtocolLog. Every change to port C's pins goes through
 * PinsChanged, which on a rising strobe dispatches to WriteStrobe or ReadStrobe by the address and
 * read-enable lines. A read strobe puts a 16-bit word in driven_, which ports A (low byte) and B
 * (high byte) return while the strobe stays high. Register writes through port A set the
 * measurement registers and the transfer index, and a start command records both input memories at
 * once.
 */
#include "sim/simulated_card.h"

#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>

namespace kelm::sim {

namespace {

// Used only to build violation text; ports the card does not know are named by number alone.
std::string PortName(int16_t port) {
    switch (port) {
        case kPortA:
            return "port A (" + std::to_string(port) + ")";
        case kPortB:
            return "port B (" + std::to_string(port) + ")";
        case kPortC:
            return "port C (" + std::to_string(port) + ")";
        case kPortControl:
            return "the 8255 control port (" + std::to_string(port) + ")";
        case kBufferControlPort:
            return "BufferControl (" + std::to_string(port) + ")";
        default:
            return "port " + std::to_string(port);
    }
}

std::string At(int address) { return " at address " + std::to_string(address); }

// The register range includes both ends.
bool IsRegister(int address) { return address >= kFirstRegister && address <= kLastRegister; }

bool IsSampleRead(int address) {
    return address == kChannelAReadAddress || address == kChannelBReadAddress ||
           address == kOutputReadAddress;
}

// Low byte first: 0x1234 is stored as 0x34, then 0x12.
void PutLittleEndian(unsigned char* record, std::size_t offset, uint16_t value) {
    record[offset] = static_cast<unsigned char>(value & 0xFF);
    record[offset + 1] = static_cast<unsigned char>(value >> 8);
}

}  // namespace

// A null setting leaves its default unchanged. Only the exact text "absent" removes the card.
CardOptions CardOptionsFrom(const char* card_setting, const char* seed_setting,
                            const char* model_setting) {
    CardOptions options;
    if (card_setting != nullptr && std::string_view(card_setting) == "absent") {
        options.present = false;
    }
    if (seed_setting != nullptr) {
        const std::string_view text(seed_setting);
        uint64_t seed = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
        // The seed must be the whole string of decimal digits and must fit in 64 bits. "12x", "",
        // "-1" or an overflowing number all keep the default seed.
        if (error == std::errc() && end == text.data() + text.size() && !text.empty()) {
            options.model.seed = seed;
        }
    }
    if (model_setting != nullptr && *model_setting != '\0') {
        // options.model, which already holds any seed from the seed setting, is passed to the
        // reader.
        CardModelReading reading = ReadCardModelFile(model_setting, options.model);
        if (reading.model) {
            options.model = *reading.model;
        } else {
            // A refused model file leaves no card, and the reader's error is kept in failure for
            // DovLastError.
            options.present = false;
            options.failure = "simulated card model " + reading.error;
        }
    }
    return options;
}

SimulatedCard::SimulatedCard(ProtocolLog& log, CardOptions options)
    : log_(log), options_(std::move(options)), running_noise_(options_.model.seed) {
    // Both input memories start at mid-scale, which reads as 0 V.
    channel_a_.fill(kMidScale);
    channel_b_.fill(kMidScale);
}

// `which` is ignored. With no card the call returns 0 and logs nothing.
int16_t SimulatedCard::GetDovRes(int16_t /*which*/, void* resources) {
    if (!options_.present) return 0;
    if (resources == nullptr) {
        Violation("resource query without a record to fill");
        return 0;
    }
    auto* record = static_cast<unsigned char*>(resources);
    // The whole record is zeroed before the two port numbers are written little-endian at their
    // offsets. The return value 1 reports a card.
    std::memset(record, 0, kResourcesSize);
    PutLittleEndian(record, kResourceBaseOffset, static_cast<uint16_t>(kBasePort));
    PutLittleEndian(record, kResourceSecondOffset, static_cast<uint16_t>(kBufferControlPort));
    return 1;
}

// Output is the fall-through case, so any enumerator not matched above returns output_.
const SampleMemory& SimulatedCard::memory(Memory which) const {
    switch (which) {
        case Memory::ChannelA:
            return channel_a_;
        case Memory::ChannelB:
            return channel_b_;
        case Memory::Output:
            break;
    }
    return output_;
}

SampleMemory& SimulatedCard::memory(Memory which) {
    // The non-const overload reuses the const lookup; the const_cast only strips the const that
    // the lookup itself added.
    return const_cast<SampleMemory&>(std::as_const(*this).memory(which));
}

uint8_t SimulatedCard::register_value(int address) const {
    // Addresses outside the register range read 0.
    if (!IsRegister(address)) return 0;
    return registers_[static_cast<std::size_t>(address - kFirstRegister)];
}

// Problems are collected during the read and reported only after the R line, so the trace shows
// each "!" line after the access that caused it.
int16_t SimulatedCard::InPortByte(int16_t port) {
    std::vector<std::string> problems;
    const uint8_t value = ReadPort(port, problems);
    log_.Read(port, value);
    for (const std::string& problem : problems) Violation(problem);
    return value;
}

// A read never changes the card's state. Every answer is a byte 0..255, so InPortByte returns a
// non-negative value.
uint8_t SimulatedCard::ReadPort(int16_t port, std::vector<std::string>& problems) {
    // An I/O read that nothing answers floats high.
    constexpr uint8_t kFloatingBus = 0xFF;
    if (!options_.present) {
        problems.push_back("read of " + PortName(port) + " with no card present");
        return kFloatingBus;
    }
    switch (port) {
        case kPortA:
        case kPortB: {
            const bool is_a = port == kPortA;
            CheckSettled(is_a ? "port A" : "port B", problems);
            if (is_a ? ppi_.a_output() : ppi_.b_output()) {
                problems.push_back("read of " + PortName(port) + " while it is an output");
                // A read of an output port is reported but still returns that port's latch.
                return ppi_.latch(is_a ? Ppi8255::Port::A : Ppi8255::Port::B);
            }
            if (!driving_) {
                problems.push_back("read of " + PortName(port) +
                                   " outside a read-enabled strobe: nothing drives it");
                // No read strobe is in effect, so the read gets the floating bus.
                return kFloatingBus;
            }
            return static_cast<uint8_t>(is_a ? driven_ & 0xFF : driven_ >> 8);
        }
        case kPortC:
            CheckSettled("port C", problems);
            // An input half of port C reads as 0 (see c_pins).
            return ppi_.c_pins();
        case kPortControl:
        case kBufferControlPort:
            problems.push_back("read of " + PortName(port) + ", which takes writes only");
            return kFloatingBus;
        default:
            problems.push_back("read of " + PortName(port) + ", which is not the card's");
            return kFloatingBus;
    }
}

int16_t SimulatedCard::OutPortByte(int16_t port, int16_t value) {
    // The write is logged before any check, so its W line precedes any violation it causes.
    log_.Write(port, value);
    if (!options_.present) {
        Violation("write to " + PortName(port) + " with no card present");
        return 0;
    }
    // The port takes the low byte, whatever the sign: -44 arrives as 212.
    const auto byte = static_cast<uint8_t>(value);
    std::vector<std::string> problems;
    switch (port) {
        case kPortA:
        case kPortB: {
            const bool is_a = port == kPortA;
            CheckSettled(is_a ? "port A" : "port B", problems);
            for (const std::string& problem : problems) Violation(problem);
            // A write to a port that is an input is reported and dropped.
            if (!(is_a ? ppi_.a_output() : ppi_.b_output())) {
                Violation("write to " + PortName(port) + " while it is an input");
                break;
            }
            ppi_.set_latch(is_a ? Ppi8255::Port::A : Ppi8255::Port::B, byte);
            break;
        }
        case kPortC:
            CheckSettled("port C", problems);
            for (const std::string& problem : problems) Violation(problem);
            // The write still goes to the latch after the violation, but c_pins masks the input
            // halves, so those halves move no pin.
            if (!ppi_.c_output()) {
                Violation("write to " + PortName(port) + " while it is an input");
            }
            WritePortC(byte);
            break;
        case kPortControl:
            WriteControl(byte);
            break;
        case kBufferControlPort:
            WriteBufferControl(byte);
            break;
        default:
            Violation("write to " + PortName(port) + ", which is not the card's");
            break;
    }
    // Every outcome returns 0.
    return 0;
}

// Problems are pushed to the list rather than reported directly, so each caller controls where
// they appear in the trace.
void SimulatedCard::CheckSettled(const char* port_name, std::vector<std::string>& problems) const {
    if (buffer_state_ != BufferState::Settled) {
        problems.push_back(std::string("access to ") + port_name +
                           " during an unfinished direction change");
    }
}

void SimulatedCard::WriteControl(uint8_t word) {
    // The pins are taken before the write because a mode-set word clears every latch. That can
    // drop the strobe, and PinsChanged must see the drop.
    const uint8_t pins_before = ppi_.c_pins();
    if ((word & 0x80) != 0) {
        // A mode-set word outside the expected step is reported, but the 8255 still takes it, and
        // the state stays where it was.
        if (buffer_state_ == BufferState::AwaitControlWord) {
            buffer_state_ = BufferState::AwaitFirstByte;
        } else {
            Violation("control word " + std::to_string(word) + " without " +
                      std::to_string(kDirectionChangeStart) + " on BufferControl before it");
        }
        if (FindDirectionRow(word) == nullptr) {
            Violation("control word " + std::to_string(word) +
                      " is no direction the card's bus buffers can take");
        }
    } else if (buffer_state_ != BufferState::Settled) {
        Violation("port C bit set/reset word " + std::to_string(word) +
                  " during an unfinished direction change");
    }
    ppi_.WriteControl(word);
    // The whole port C latch is checked, so a bit 6 or 7 set earlier is reported again on every
    // later set/reset word while it stays set.
    if ((word & 0x80) == 0 && (ppi_.latch(Ppi8255::Port::C) & kUnusedLines) != 0) {
        Violation("bit set/reset word " + std::to_string(word) +
                  " sets port C bit 6 or 7, where the card has no line");
    }
    PinsChanged(pins_before, ppi_.c_pins());
}

// The direction change runs as a state machine: Settled takes kDirectionChangeStart, then the
// mode-set word, then the row's first and second bytes, and returns to Settled. After control word
// 0x92, for example, the buffers must receive 53 and then 32. The row is looked up from the 8255's
// current control word.
void SimulatedCard::WriteBufferControl(uint8_t value) {
    const DirectionRow* row = FindDirectionRow(ppi_.control_word());
    switch (buffer_state_) {
        case BufferState::Settled:
            if (value == kDirectionChangeStart) {
                buffer_state_ = BufferState::AwaitControlWord;
            } else {
                Violation("direction change on BufferControl begins with " + std::to_string(value) +
                          ", not " + std::to_string(kDirectionChangeStart));
            }
            break;
        case BufferState::AwaitControlWord:
            Violation("BufferControl byte " + std::to_string(value) +
                      " before the 8255 control word of the direction change");
            // A byte that arrives before the control word is reported and counts as the first
            // byte, so the next byte completes the change.
            buffer_state_ = BufferState::AwaitSecondByte;
            break;
        case BufferState::AwaitFirstByte:
            // With no matching row the bytes go unchecked; WriteControl has already reported that
            // word.
            if (row != nullptr && value != row->first_byte) {
                Violation("BufferControl first byte " + std::to_string(value) +
                          " does not match control word " + std::to_string(row->control_word) +
                          " (the buffers take " + std::to_string(row->first_byte) + ")");
            }
            buffer_state_ = BufferState::AwaitSecondByte;
            break;
        case BufferState::AwaitSecondByte:
            if (row != nullptr && value != row->second_byte) {
                Violation("BufferControl second byte " + std::to_string(value) +
                          " does not match control word " + std::to_string(row->control_word) +
                          " (the buffers take " + std::to_string(row->second_byte) + ")");
            }
            buffer_state_ = BufferState::Settled;
            break;
    }
}

void SimulatedCard::WritePortC(uint8_t value) {
    // Bits 6 and 7 are reported but still latched.
    if ((value & kUnusedLines) != 0) {
        Violation("port C value " + std::to_string(value) +
                  " sets bit 6 or 7, where the card has no line");
    }
    const uint8_t pins_before = ppi_.c_pins();
    ppi_.set_latch(Ppi8255::Port::C, value);
    PinsChanged(pins_before, ppi_.c_pins());
}

// Only a rising strobe starts an access. While the strobe stays high, the address and read-enable
// lines must hold; a change is reported and stops any drive without starting a new access. A
// falling strobe ends the drive. Both pin values come from c_pins, so a strobe line on an input
// half never rises.
void SimulatedCard::PinsChanged(uint8_t before, uint8_t after) {
    const bool strobe_before = (before & kStrobeLine) != 0;
    const bool strobe_after = (after & kStrobeLine) != 0;
    if (strobe_before && strobe_after) {
        constexpr uint8_t kHeldLines = kAddressLines | kReadEnableLine;
        if (((before ^ after) & kHeldLines) != 0) {
            Violation("port C address or read-enable changed from " +
                      std::to_string(before & kHeldLines) + " to " +
                      std::to_string(after & kHeldLines) + " while the strobe is high");
            driving_ = false;
        }
        return;
    }
    if (!strobe_after) {
        driving_ = false;
        return;
    }
    const int address = after & kAddressLines;
    // An address of 0 with the strobe high is reported and starts no access.
    if (address == 0) {
        Violation("strobe with no address on port C");
    } else if ((after & kReadEnableLine) != 0) {
        ReadStrobe(address);
    } else {
        WriteStrobe(address);
    }
}

void SimulatedCard::WriteStrobe(int address) {
    if (IsRegister(address)) {
        if (!ppi_.a_output()) {
            Violation("register write strobe" + At(address) + " while port A is an input");
            return;
        }
        // A register write takes its value from port A's latch.
        WriteRegister(address, ppi_.latch(Ppi8255::Port::A));
    } else if (address == kOutputWriteAddress) {
        if (!ppi_.a_output() || !ppi_.b_output()) {
            Violation("sample write strobe" + At(address) + " while port A or B is an input");
            return;
        }
        if (transfer_index_ >= kMemorySamples) {
            Violation("sample write past the end of output memory (index " +
                      std::to_string(transfer_index_) + ")");
            return;
        }
        // Port A supplies the low byte and port B the high byte, so A = 0x34 and B = 0x12 store
        // 0x1234. Each write advances the shared transfer index.
        output_[static_cast<std::size_t>(transfer_index_++)] =
            static_cast<uint16_t>(ppi_.latch(Ppi8255::Port::A) | ppi_.latch(Ppi8255::Port::B) << 8);
    } else if (IsSampleRead(address)) {
        Violation("write strobe" + At(address) + ", which is read only (read-enable is low)");
    } else {
        Violation("write strobe" + At(address) + ", which takes no writes");
    }
}

void SimulatedCard::ReadStrobe(int address) {
    if (IsRegister(address)) {
        if (ppi_.a_output()) {
            Violation("register read strobe" + At(address) +
                      " while port A is an output: the card and the 8255 would both drive it");
            return;
        }
        // Register 8 reads back whether a measurement runs; the others what was written.
        driven_ = address == kControlRegister ? (running_ ? 1 : 0) : register_value(address);
        driving_ = true;
    } else if (IsSampleRead(address)) {
        if (ppi_.a_output() || ppi_.b_output()) {
            Violation("sample read strobe" + At(address) +
                      " while port A or B is an output: the card and the 8255 would both drive it");
            return;
        }
        // Drive is set before the bounds check, so a read past the end gives 0 on ports A and B
        // instead of the floating bus.
        driving_ = true;
        if (transfer_index_ >= kMemorySamples) {
            Violation("sample read past the end of memory (index " +
                      std::to_string(transfer_index_) + ")");
            driven_ = 0;
            return;
        }
        const Memory source = address == kChannelAReadAddress   ? Memory::ChannelA
                              : address == kChannelBReadAddress ? Memory::ChannelB
                                                                : Memory::Output;
        // One transfer index serves all three memories and sample writes alike; each strobe moves
        // it on by one.
        driven_ = memory(source)[static_cast<std::size_t>(transfer_index_++)];
    } else {
        Violation("read strobe" + At(address) + ", which has nothing to read");
    }
}

void SimulatedCard::WriteRegister(int address, uint8_t value) {
    // The byte is stored even when the control register then refuses it.
    registers_[static_cast<std::size_t>(address - kFirstRegister)] = value;
    if (address == kTransferStartRegister) {
        // The index is set to the byte itself, so a transfer can start only at samples 0 to 255.
        transfer_index_ = value;
    } else if (address == kControlRegister) {
        if (value != kStartStopCommand) {
            Violation("control register takes " + std::to_string(kStartStopCommand) +
                      " only, not " + std::to_string(value));
            return;
        }
        // Each accepted command toggles running_. Only a start records, immediately, from the four
        // registers as they stand now; a stop records nothing. running_noise_ carries on across
        // measurements.
        running_ = !running_;
        if (running_) {
            const MeasurementSettings settings{
                .sample_rate_code = register_value(kSampleRateRegister),
                .loop_count = register_value(kLoopCountRegister),
                .block_start = register_value(kBlockStartRegister),
                .block_end = register_value(kBlockEndRegister),
            };
            RecordMeasurement(settings, options_.model, running_noise_, output_, channel_a_,
                              channel_b_);
        }
    }
}

}  // namespace kelm::sim
