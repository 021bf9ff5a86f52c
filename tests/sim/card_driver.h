#pragma once

// Drives a card the way the measurement program does: direction changes, register writes and
// reads, sample downloads and uploads. Written here from the card's protocol, apart from the
// program's card layer, so the simulated card is checked against a second, independent reading
// of it. The two routines can be a SimulatedCard's or the loaded library's.

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace kelm::sim::test {

struct CardDriver {
    static constexpr int16_t kA = 768, kB = 769, kC = 770, kControl = 771, kBuffer = 784;
    static constexpr int kReadEnable = 16, kStrobe = 32;

    std::function<int16_t(int16_t)> in;
    std::function<int16_t(int16_t, int16_t)> out;

    void SetDirection(int mode) {
        // control word, first and second byte of the bus buffers, for modes 0 to 7
        static constexpr int kRows[8][3] = {{155, 21, 0},  {146, 53, 32}, {153, 25, 8},
                                            {144, 57, 40}, {139, 23, 2},  {130, 55, 34},
                                            {137, 31, 10}, {128, 63, 42}};
        out(kBuffer, 21);
        out(kControl, static_cast<int16_t>(kRows[mode][0]));
        out(kBuffer, static_cast<int16_t>(kRows[mode][1]));
        out(kBuffer, static_cast<int16_t>(kRows[mode][2]));
    }

    void WriteRegister(int reg, int value) {
        SetDirection(7);
        out(kC, static_cast<int16_t>(reg));
        out(kA, static_cast<int16_t>(value % 256));
        out(kC, static_cast<int16_t>(reg + kStrobe));
        out(kC, static_cast<int16_t>(reg));
        SetDirection(7);
    }

    int ReadRegister(int reg) {
        SetDirection(1);
        out(kC, static_cast<int16_t>(reg + kReadEnable + kStrobe));
        const int value = in(kA);
        out(kC, 0);
        SetDirection(7);
        return value;
    }

    void Download(const std::vector<int16_t>& samples, int start = 0) {
        SetDirection(7);
        WriteRegister(9, start);
        for (const int16_t sample : samples) {
            const int u = static_cast<uint16_t>(sample);
            out(kA, static_cast<int16_t>(u % 256));
            out(kB, static_cast<int16_t>(u / 256));
            out(kC, 6 + kStrobe);
            out(kC, 6);
        }
        SetDirection(7);
    }

    // Raw words lo + 256 hi from a sample read address (3, 5 or 7).
    std::vector<uint16_t> Upload(int address, int count = 8192, int start = 0) {
        WriteRegister(9, start);
        SetDirection(1);
        std::vector<uint16_t> raw;
        for (int i = 0; i < count; ++i) {
            out(kC, static_cast<int16_t>(address + kReadEnable + kStrobe));
            const int lo = in(kA);
            const int hi = in(kB);
            raw.push_back(static_cast<uint16_t>(lo + 256 * hi));
            out(kC, static_cast<int16_t>(address + kReadEnable));
        }
        out(kC, kReadEnable);
        out(kC, 0);
        SetDirection(7);
        return raw;
    }

    void Go(int rate_code, int loop_count, int block_start, int block_end) {
        WriteRegister(12, rate_code);
        WriteRegister(13, loop_count);
        WriteRegister(10, block_start);
        WriteRegister(11, block_end);
        WriteRegister(8, 7);
    }
    void Stop() { WriteRegister(8, 7); }
};

// What a scaled upload stores for a raw word: (32768 - raw) capped at 32767, divided by 4 with
// ties to even (the default rounding mode).
inline int ScaledValue(int raw) {
    int f = 32768 - raw;
    if (f > 32767) f = 32767;
    return static_cast<int>(std::nearbyint(f / 4.0));
}

}  // namespace kelm::sim::test
