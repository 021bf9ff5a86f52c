#pragma once

// The card's port protocol in one place: port roles, port C bits, card addresses and the
// direction table. The card is an 8255-compatible parallel interface at base + 0..3 plus one
// bus direction port (the card's second I/O resource). The registers, the port C bits, the
// direction modes and DirectionTable keep the names the card's protocol gives them; the rest
// follow the kConstant style.

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelm::card {

// The resource query.
inline constexpr int16_t kResourceQueryWhich = -1;     // GetDovRes is always asked with -1
inline constexpr std::size_t kResourceBaseOffset = 6;  // record bytes 6-7: I/O base port, LE
inline constexpr std::size_t kResourceSecondOffset =
    8;  // record bytes 8-9: second I/O resource, LE

// Port roles, as offsets from the base port.
inline constexpr int kPortAOffset = 0;        // register values; low byte of a sample
inline constexpr int kPortBOffset = 1;        // high byte of a sample
inline constexpr int kPortCOffset = 2;        // card address (bits 0-3) and two control lines
inline constexpr int kPortControlOffset = 3;  // 8255 control word: sets the port directions

// Port C bits. Bits 6 and 7 are always written as 0.
inline constexpr int16_t kAddressMask = 0x0F;  // register number or sample data address
inline constexpr int16_t ReadEnableBit = 16;   // raised for register and sample reads
inline constexpr int16_t StrobeBit = 32;       // pulsed high once per register or sample moved

// Card addresses on port C bits 0-3.
inline constexpr int16_t ControlRegister = 8;        // 7 here both starts and stops a measurement
inline constexpr int16_t TransferStartRegister = 9;  // each transfer writes its start value first
inline constexpr int16_t BlockStartRegister = 10;    // first memory block (1024 samples each)
inline constexpr int16_t BlockEndRegister = 11;      // end memory block
inline constexpr int16_t SampleRateRegister = 12;    // code of the sample rate table
inline constexpr int16_t LoopCountRegister = 13;     // measurement loops
inline constexpr int16_t kMeasurementCommand = 7;    // the one value GO and STOP both write
inline constexpr int16_t kControlRunning = 1;  // the control register reads this while recording

// A row's sample addresses: writes on the even address, reads on the odd one above it.
constexpr int SampleWriteAddress(int row) { return 2 * row + 2; }  // row 2: 6
constexpr int SampleReadAddress(int row) { return 2 * row + 3; }   // rows 0-2: 3, 5, 7

// Direction modes: bit 2 makes port A an output, bit 1 port B, bit 0 port C.
inline constexpr int16_t DirDataIn = 1;  // A and B in, C out: register reads and uploads
inline constexpr int16_t DirAllOut = 7;  // all out: the resting mode after every operation

// Every direction change first writes this to the bus direction port.
inline constexpr int16_t kBufferControlPrepare = 21;

struct Direction {
    int16_t control_word;  // 8255 mode-set word, both groups in mode 0; to PortControl
    int16_t first_byte;    // to BufferControl after the control word
    int16_t second_byte;   // to BufferControl last: 2 A out, 8 B out, 32 C out
};

// Indexed by direction mode 0 to 7. Modes 2 and 3 break the "second + 21" rule of the first
// byte (25 and 57): the card wants exactly these bytes.
inline constexpr std::array<Direction, 8> DirectionTable{{
    {155, 21, 0},   // 0: A in, B in, C in
    {146, 53, 32},  // 1: A in, B in, C out
    {153, 25, 8},   // 2: A in, B out, C in
    {144, 57, 40},  // 3: A in, B out, C out
    {139, 23, 2},   // 4: A out, B in, C in
    {130, 55, 34},  // 5: A out, B in, C out
    {137, 31, 10},  // 6: A out, B out, C in
    {128, 63, 42},  // 7: A out, B out, C out
}};

}  // namespace kelm::card
