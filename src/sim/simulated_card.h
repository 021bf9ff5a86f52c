#pragma once

// The simulated waveform memory card behind the three routines of the port library. It answers
// the resource query, models the card's 8255 and bus buffers, decodes port C into the card's
// address, read-enable and strobe lines, and holds the registers and the three sample memories.
// Everything a real card would not accept is counted in the ProtocolLog and otherwise ignored.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/measurement.h"
#include "sim/ppi8255.h"
#include "sim/protocol_log.h"

namespace kelm::sim {

// Where the card sits: the 8255 at base + 0..3, the bus buffer port at the second resource.
inline constexpr int16_t kBasePort = 768;
inline constexpr int16_t kPortA = kBasePort;
inline constexpr int16_t kPortB = kBasePort + 1;
inline constexpr int16_t kPortC = kBasePort + 2;
inline constexpr int16_t kPortControl = kBasePort + 3;
inline constexpr int16_t kBufferControlPort = 784;

// The resource record: 82 bytes, three little-endian 16-bit values from byte 6 (base port,
// second resource, and a third the card leaves 0).
inline constexpr std::size_t kResourcesSize = 82;
inline constexpr std::size_t kResourceBaseOffset = 6;
inline constexpr std::size_t kResourceSecondOffset = 8;

// Port C lines as the card decodes them. The card has nothing on bits 6 and 7.
inline constexpr uint8_t kAddressLines = 0x0F;
inline constexpr uint8_t kReadEnableLine = 0x10;
inline constexpr uint8_t kStrobeLine = 0x20;
inline constexpr uint8_t kUnusedLines = 0xC0;

// Card addresses. A rising strobe with read-enable low writes registers 8-13 from port A and
// output samples at 6; with read-enable high the card drives registers 8-13 onto port A and the
// next sample of channel A (3), channel B (5) or output memory (7) onto ports A (low byte) and B.
inline constexpr int kChannelAReadAddress = 3;
inline constexpr int kChannelBReadAddress = 5;
inline constexpr int kOutputWriteAddress = 6;
inline constexpr int kOutputReadAddress = 7;
inline constexpr int kControlRegister = 8;        // 7 starts a measurement, or stops it
inline constexpr int kTransferStartRegister = 9;  // sample index of the next transfer
inline constexpr int kBlockStartRegister = 10;    // first recorded block
inline constexpr int kBlockEndRegister = 11;      // block after the last recorded one
inline constexpr int kSampleRateRegister = 12;    // rate code
inline constexpr int kLoopCountRegister = 13;     // passes over the recorded blocks
inline constexpr int kFirstRegister = kControlRegister;
inline constexpr int kLastRegister = kLoopCountRegister;
inline constexpr uint8_t kStartStopCommand = 7;

inline constexpr uint64_t kDefaultNoiseSeed = 1;

struct CardOptions {
    bool present = true;
    CardModel model;
    // Why there is no card when a model file was refused; the library's DovLastError says it.
    std::string failure;
};

// The options from the library's settings: card_setting "absent" means no card (anything else,
// or none, a card); seed_setting a decimal seed for the noise (none or anything that is not a
// whole number: the default seed); model_setting a card model file (none or empty: the ideal
// card), whose own seed wins. A model file that cannot be read or has a bad line leaves no card,
// with the reason in `failure`.
CardOptions CardOptionsFrom(const char* card_setting, const char* seed_setting,
                            const char* model_setting = nullptr);

class SimulatedCard {
public:
    enum class Memory { ChannelA, ChannelB, Output };

    explicit SimulatedCard(ProtocolLog& log, CardOptions options = {});

    // The three routines of the port library.
    int16_t GetDovRes(int16_t which, void* resources);
    int16_t InPortByte(int16_t port);
    int16_t OutPortByte(int16_t port, int16_t value);

    const SampleMemory& memory(Memory which) const;
    SampleMemory& memory(Memory which);
    bool running() const { return running_; }
    // Why there is no card (a refused model file), or empty.
    const std::string& failure() const { return options_.failure; }
    // The last value written to register 8-13.
    uint8_t register_value(int address) const;
    int transfer_index() const { return transfer_index_; }
    const Ppi8255& ppi() const { return ppi_; }

private:
    // Where a direction change stands on the bus buffer port: 21, the control word, the first
    // byte and the second byte, in that order.
    enum class BufferState { Settled, AwaitControlWord, AwaitFirstByte, AwaitSecondByte };

    uint8_t ReadPort(int16_t port, std::vector<std::string>& problems);
    void WriteControl(uint8_t word);
    void WriteBufferControl(uint8_t value);
    void WritePortC(uint8_t value);
    void CheckSettled(const char* port_name, std::vector<std::string>& problems) const;
    void PinsChanged(uint8_t before, uint8_t after);
    void WriteStrobe(int address);
    void ReadStrobe(int address);
    void WriteRegister(int address, uint8_t value);
    void Violation(const std::string& what) { log_.Violation(what); }

    ProtocolLog& log_;
    CardOptions options_;
    // The model's Gaussian noise runs on from one start to the next.
    NoiseSource running_noise_;
    Ppi8255 ppi_;
    BufferState buffer_state_ = BufferState::Settled;

    std::array<uint8_t, kLastRegister - kFirstRegister + 1> registers_{};
    bool running_ = false;
    int transfer_index_ = 0;
    // What the card drives onto ports A and B from a read strobe until the strobe falls.
    bool driving_ = false;
    uint16_t driven_ = 0;

    SampleMemory output_{};
    SampleMemory channel_a_{};
    SampleMemory channel_b_{};
};

}  // namespace kelm::sim
