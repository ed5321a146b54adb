// Clock control: the PLL, display divider and clock divider registers for each clock asked for.
#include "cpulcd.h"
#include "fake_platform.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>

namespace
{

using test::PLL;
// MEM_REG is indexed in 16-bit steps, so a register's byte offset is halved: 0x91C becomes index
// 0x48E.
constexpr int DIVIDERS = 0x91C / 2;
constexpr int DISPLAY = 0x924 / 2;

class Clock : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        test::fresh_state();
        cpulcd_init();
        // A fatal failure here skips the test body, which would otherwise write through a null
        // page.
        ASSERT_NE(MEM_REG, nullptr);
    }
};

TEST_F(Clock, EveryClockOfTheMenu)
{
    struct {
        int mhz, display_byte, m;
    } cases[] = {
        {60, 0x44, 24},   {200, 0x4E, 81},  {201, 0x4E, 81},  {202, 0x4E, 82},  {203, 0x4E, 82},
        {210, 0x4E, 85},  {220, 0x4F, 89},  {230, 0x50, 93},  {240, 0x50, 97},  {250, 0x51, 101},
        {260, 0x52, 105}, {270, 0x52, 109}, {280, 0x53, 113}, {290, 0x54, 118}, {300, 0x55, 122},
    };
    for (const auto &c : cases) {
        // The seeds show which bits a change of clock may touch: the low byte 0xC3 must survive,
        // and the divider bits start set so that clearing them shows.
        MEM_REG[DISPLAY] = 0xA5C3;
        MEM_REG[DIVIDERS] = 0xFFFF;
        MEM_REG[PLL] = 0xFFFF;
        set_speed_clock(c.mhz);
        EXPECT_EQ(MEM_REG[DISPLAY], (c.display_byte << 8) | 0xC3) << c.mhz << " MHz";
        // The high byte holds m less 8: for 200 MHz, 81 - 8 = 73 gives 0x4904.
        EXPECT_EQ(MEM_REG[PLL], ((c.m - 8) << 8) | 4) << c.mhz << " MHz";
        EXPECT_EQ(MEM_REG[DIVIDERS], 0xFFFF & ~0x01C7) << c.mhz << " MHz";
    }
}

TEST_F(Clock, DividersKeepTheirOtherBits)
{
    // 0x0A38 has none of the bits in 0x01C7, so clearing that mask must leave it unchanged.
    MEM_REG[DIVIDERS] = 0x0A38;
    MEM_REG[DISPLAY] = 0x0000;
    set_speed_clock(60);
    EXPECT_EQ(MEM_REG[DIVIDERS], 0x0A38);
    EXPECT_EQ(MEM_REG[DISPLAY], 0x4400);
    EXPECT_EQ(MEM_REG[PLL], 0x1004);
}

TEST_F(Clock, DisplayDividerCapsAtSixtyThree)
{
    set_speed_clock(900);
    // The divider has six bits below the 0x40 flag; a value above 63 would spill into that flag.
    EXPECT_EQ(MEM_REG[DISPLAY] >> 8, 0x40 | 63);
    set_speed_clock(1000);
    EXPECT_EQ(MEM_REG[DISPLAY] >> 8, 0x7F);
}

TEST_F(Clock, SecondInitReusesTheDescriptor)
{
    int fd = gp2x_dev.mem_fd;
    ASSERT_GT(fd, 0);
    int opens = fake::register_opens();
    cpulcd_init();
    EXPECT_EQ(fake::register_opens(), opens);
    EXPECT_EQ(gp2x_dev.mem_fd, fd);
    set_speed_clock(200);
    EXPECT_EQ(MEM_REG[PLL], 0x4904) << "the page mapped again still reaches the registers";
}

TEST_F(Clock, DeinitClosesTheDeviceAndKeepsThePage)
{
    int fd = gp2x_dev.mem_fd;
    ASSERT_GT(fd, 0);
    ASSERT_NE(fcntl(fd, F_GETFD), -1) << "open before the shutdown";
    EXPECT_EQ(cpulcd_deinit(), 0);
    // Cleared first, so that EBADF can only come from the fcntl call below.
    errno = 0;
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the register device is closed";
    EXPECT_EQ(errno, EBADF);
    // A mapping outlives the descriptor it was made from, so register writes still land after the
    // close.
    set_speed_clock(60);
    EXPECT_EQ(MEM_REG[PLL], 0x1004);
}

} // namespace
