// sync_time through the fake settimeofday: the exact seconds and
// microseconds, no time zone; 1 when the clock is refused or out of reach.
#include "pelorix.h"

#include "support/fake_dir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

const char clock_log[] = "settimeofday.log";
const char clock_refusal[] = "settimeofday.fail";

class Clock : public ::testing::Test {
protected:
	void SetUp() override
	{
		sim::remove_fake(clock_log);
		sim::remove_fake(clock_refusal);
	}
	void TearDown() override { sim::remove_fake(clock_refusal); }
};

struct ClockCase {
	uint64_t ms;
	const char *set; // "<seconds> <microseconds> <tz>"
};

TEST_F(Clock, SetsSecondsAndMicroseconds)
{
	const ClockCase cases[] = {
		{1700000000123ull, "1700000000 123000 null"},
		{999, "0 999000 null"},
		{0, "0 0 null"},
		{1000, "1 0 null"},
		{1001, "1 1000 null"},
		{2147483647999ull, "2147483647 999000 null"}, // the last second of 32-bit time
	};
	for (const ClockCase &c : cases) {
		sim::remove_fake(clock_log);
		EXPECT_EQ(sync_time(c.ms), 0) << c.ms;
		EXPECT_EQ(sim::read_fake_lines(clock_log), std::vector<std::string>{c.set}) << c.ms;
	}
}

TEST_F(Clock, TimeBeyondTimeTIsNotWrapped)
{
	// 2099-12-31 23:59:59.999: set where time_t holds it, never wrapped into
	// the past where it does not.
	bool fits = sizeof(time_t) > 4;
	EXPECT_EQ(sync_time(4102444799999ull), fits ? 0 : 1);
	std::vector<std::string> want;
	if (fits)
		want = {"4102444799 999000 null"};
	EXPECT_EQ(sim::read_fake_lines(clock_log), want);
}

TEST_F(Clock, RefusedClockIsReported)
{
	sim::write_fake(clock_refusal, "");
	EXPECT_EQ(sync_time(1700000000123ull), 1);
	EXPECT_EQ(sim::read_fake_lines(clock_log),
		  std::vector<std::string>{"1700000000 123000 null"});
}

} // namespace
