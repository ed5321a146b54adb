// The button reader: presses at once, held buttons repeated after 250 ms and then every 80 ms.
#include "fake_platform.h"
#include "platform.h"
#include "sdl_joy.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

namespace
{

// A button read and the virtual time it came at.
struct Read {
    int button;
    unsigned int at;
};

// Reads buttons until the script has run out.
std::vector<Read> read_all(unsigned int idle_limit_ms)
{
    fake::set_idle_limit(idle_limit_ms);
    std::vector<Read> reads;
    try {
        for (;;) {
            int button = GetJoyEvent();
            reads.push_back({button, fake::now_ms()});
        }
    } catch (const fake::ScriptEnded &) {
    }
    return reads;
}

class Joy : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        test::fresh_state();
        start = fake::now_ms();
    }
    unsigned int start = 0;
};

TEST_F(Joy, HeldButtonRepeatsAfterMoreThan250ThenMoreThan80)
{
    fake::press(0, GP2X_B);
    fake::release(500, GP2X_B);
    std::vector<Read> reads = read_all(1000);
    ASSERT_EQ(reads.size(), 5u);
    EXPECT_EQ(reads[0].at - start, 0u);
    EXPECT_EQ(reads[1].at - start, 251u);
    EXPECT_EQ(reads[2].at - start, 332u);
    EXPECT_EQ(reads[3].at - start, 413u);
    EXPECT_EQ(reads[4].at - start, 494u);
    for (const Read &read : reads) {
        EXPECT_EQ(read.button, GP2X_B);
    }
}

TEST_F(Joy, QuickPressGivesOneCode)
{
    fake::press(0, GP2X_A);
    fake::release(250, GP2X_A);
    std::vector<Read> reads = read_all(1000);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].button, GP2X_A);
}

TEST_F(Joy, ReleaseOfAnyButtonStopsTheRepeat)
{
    // B held, A pressed and released: A repeats while held, then nothing although B is down.
    fake::press(0, GP2X_B);
    fake::press(100, GP2X_A);
    fake::release(500, GP2X_A);
    std::vector<Read> reads = read_all(1000);
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(reads[0].button, GP2X_B);
    EXPECT_EQ(reads[1].button, GP2X_A);
    EXPECT_EQ(reads[1].at - start, 100u);
    EXPECT_EQ(reads[2].button, GP2X_A);
    EXPECT_EQ(reads[2].at - start, 351u);
    EXPECT_EQ(reads[3].at - start, 432u);
}

TEST_F(Joy, SecondButtonWhileRepeatingRepeatsAfter80)
{
    fake::press(0, GP2X_LEFT);
    fake::press(300, GP2X_RIGHT);
    fake::release(400, GP2X_RIGHT);
    std::vector<Read> reads = read_all(1000);
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(reads[0].button, GP2X_LEFT);
    EXPECT_EQ(reads[1].button, GP2X_LEFT);
    EXPECT_EQ(reads[1].at - start, 251u);
    EXPECT_EQ(reads[2].button, GP2X_RIGHT);
    EXPECT_EQ(reads[2].at - start, 300u);
    EXPECT_EQ(reads[3].button, GP2X_RIGHT);
    EXPECT_EQ(reads[3].at - start, 381u);
}

TEST_F(Joy, EventsOfOneReadingComeInOrderOnePerCall)
{
    fake::press(10, GP2X_UP);
    fake::press(10, GP2X_DOWN);
    fake::press(10, 18);
    fake::release(10, GP2X_UP);
    fake::release(10, GP2X_DOWN);
    fake::release(10, 18);
    std::vector<Read> reads = read_all(1000);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].button, GP2X_UP);
    EXPECT_EQ(reads[1].button, GP2X_DOWN);
    EXPECT_EQ(reads[2].button, 18);
    for (const Read &read : reads) {
        EXPECT_EQ(read.at - start, 10u);
    }
}

TEST_F(Joy, NothingRepeatsBeforeTheFirstPress)
{
    // A release alone, long after start: the reader keeps waiting.
    fake::release(2000, GP2X_B);
    EXPECT_TRUE(read_all(1000).empty());
}

TEST_F(Joy, IgnoredEventsRestartTheRepeatTimer)
{
    // B held; a mouse motion at 200 ms is no button, yet the first repeat now waits for more
    // than 250 ms after it, and the repeats after that keep 80 ms apart.
    SDL_Event motion = {};
    motion.motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 40;
    motion.motion.y = 30;
    fake::press(0, GP2X_B);
    fake::event(200, motion);
    fake::release(600, GP2X_B);
    std::vector<Read> reads = read_all(1000);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].at - start, 0u);
    EXPECT_EQ(reads[1].at - start, 451u);
    EXPECT_EQ(reads[2].at - start, 532u);
    for (const Read &read : reads) {
        EXPECT_EQ(read.button, GP2X_B);
    }
}

TEST_F(Joy, ReleaseOfAnotherButtonStopsTheRepeatAndRestartsTheTimer)
{
    fake::press(0, GP2X_B);
    fake::release(200, GP2X_X); // any release stops the repeat
    fake::press(210, GP2X_B);
    fake::release(400, GP2X_A);
    std::vector<Read> reads = read_all(1000);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[1].at - start, 210u);
}

TEST_F(Joy, WaitingRestsTheProcessor)
{
    // Nothing held: pauses of 10 ms between polls; held: 1 ms, so repeats keep their timing.
    fake::press(100, GP2X_B);
    ASSERT_EQ(GetJoyEvent(), GP2X_B);
    EXPECT_EQ(fake::sleeps_of(10000), 10);
    EXPECT_EQ(fake::now_ms() - start, 100u);
    ASSERT_EQ(GetJoyEvent(), GP2X_B);
    EXPECT_EQ(fake::sleeps_of(1000), 251);
    EXPECT_EQ(fake::sleeps(), 10 + 251) << "no other pauses while waiting";
}

// A user event of the machine's with its code and data, as the machine queues it.
SDL_Event user_event(int code, int data)
{
    SDL_Event event = {};
    event.user.type = SDL_USEREVENT;
    event.user.code = code;
    event.user.data1 = (void *)(intptr_t)data;
    return event;
}

TEST_F(Joy, NewsAndTypedCharactersComeAtOnceAndLeaveTheRepeatAlone)
{
    platform_text_input(1);
    // B held from 0 ms; news at 100 ms and a typed character at 200 ms come as their codes,
    // and B still repeats 251 ms after its press, as if nothing else had come.
    fake::press(0, GP2X_B);
    fake::event(100, user_event(PLATFORM_EVENT_NETWORK, 0));
    fake::event(200, user_event(PLATFORM_EVENT_CHAR, 'Q'));
    fake::release(300, GP2X_B);
    std::vector<Read> reads = read_all(1000);
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(reads[0].button, GP2X_B);
    EXPECT_EQ(reads[1].button, JOY_NETWORK);
    EXPECT_EQ(reads[1].at - start, 100u);
    EXPECT_EQ(reads[2].button, JOY_CHAR);
    EXPECT_EQ(reads[2].at - start, 200u);
    EXPECT_EQ(joy_char, 'Q');
    EXPECT_EQ(reads[3].button, GP2X_B);
    EXPECT_EQ(reads[3].at - start, 251u);
}

TEST_F(Joy, NeitherNewsNorCharactersRepeat)
{
    platform_text_input(1);
    fake::event(0, user_event(PLATFORM_EVENT_NETWORK, 0));
    fake::event(0, user_event(PLATFORM_EVENT_CHAR, '\b'));
    std::vector<Read> reads = read_all(1000);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].button, JOY_NETWORK);
    EXPECT_EQ(reads[1].button, JOY_CHAR);
    EXPECT_EQ(joy_char, '\b');
}

TEST_F(Joy, WakeComesWhenNothingElseCameForItsPeriod)
{
    // A wake every 500 ms: the first at 500, a press at 700 puts the next off to 1200 (and the
    // reader's 10 ms pauses between looks while nothing is held).
    sdl_joy_wake_every(500);
    fake::press(700, GP2X_A);
    fake::release(701, GP2X_A);
    std::vector<Read> reads = read_all(600);
    ASSERT_GE(reads.size(), 3u);
    EXPECT_EQ(reads[0].button, JOY_NETWORK);
    EXPECT_EQ(reads[0].at - start, 500u);
    EXPECT_EQ(reads[1].button, GP2X_A);
    EXPECT_EQ(reads[2].button, JOY_NETWORK);
    EXPECT_GE(reads[2].at - start, 1200u);
    EXPECT_LT(reads[2].at - start, 1211u);
    sdl_joy_wake_every(0);
    fake::press(100, GP2X_X);
    fake::release(101, GP2X_X);
    reads = read_all(2000);
    ASSERT_EQ(reads.size(), 1u) << "no wake once stopped";
    EXPECT_EQ(reads[0].button, GP2X_X);
}

} // namespace
