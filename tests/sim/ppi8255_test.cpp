#include "sim/ppi8255.h"

#include <gtest/gtest.h>

namespace kelm::sim {
namespace {

TEST(Ppi8255, EveryDirectionRowDecodesToItsMode) {
    for (int mode = 0; mode < 8; ++mode) {
        const DirectionRow& row = kDirectionRows[static_cast<std::size_t>(mode)];
        ASSERT_EQ(FindDirectionRow(row.control_word), &row);
        Ppi8255 ppi;
        ppi.WriteControl(row.control_word);
        const bool a_out = (mode & 4) != 0, b_out = (mode & 2) != 0, c_out = (mode & 1) != 0;
        EXPECT_EQ(ppi.a_output(), a_out) << "mode " << mode;
        EXPECT_EQ(ppi.b_output(), b_out) << "mode " << mode;
        EXPECT_EQ(ppi.c_upper_output(), c_out) << "mode " << mode;
        EXPECT_EQ(ppi.c_lower_output(), c_out) << "mode " << mode;
        // The buffers' second byte names the same outputs: 2 for A, 8 for B, 32 for C.
        EXPECT_EQ(row.second_byte, (a_out ? 2 : 0) + (b_out ? 8 : 0) + (c_out ? 32 : 0));
    }
    EXPECT_EQ(FindDirectionRow(0x88), nullptr);  // C upper in, lower out: no buffer direction
    EXPECT_EQ(FindDirectionRow(0x07), nullptr);
}

TEST(Ppi8255, ModeSetClearsLatchesAndBitSetResetChangesOnePortCBit) {
    Ppi8255 ppi;
    EXPECT_FALSE(ppi.a_output());  // reset: every port an input
    EXPECT_EQ(ppi.c_pins(), 0);

    ppi.WriteControl(0x80);
    ppi.set_latch(Ppi8255::Port::A, 0x12);
    ppi.set_latch(Ppi8255::Port::C, 0x2B);
    EXPECT_EQ(ppi.c_pins(), 0x2B);
    ppi.WriteControl(0x0B);  // set bit 5
    ppi.WriteControl(0x06);  // clear bit 3
    EXPECT_EQ(ppi.latch(Ppi8255::Port::C), 0x23);

    ppi.WriteControl(0x88);  // C upper half in: the card sees only the lower half driven
    EXPECT_EQ(ppi.latch(Ppi8255::Port::A), 0);
    ppi.set_latch(Ppi8255::Port::C, 0x37);
    EXPECT_EQ(ppi.c_pins(), 0x07);
}

}  // namespace
}  // namespace kelm::sim
