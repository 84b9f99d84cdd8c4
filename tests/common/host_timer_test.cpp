// A host with a 1 ms interval timer whose handler does not ask for restarts:
// its signals interrupt the calls' waits, which resume instead of ending
// early.
#include "pelorix.h"

#include "support/capture.h"
#include "support/fake_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <sys/time.h>

namespace {

std::atomic<int> ticks{0};

void on_tick(int)
{
	ticks++;
}

class HostTimer : public testing::Test {
protected:
	void SetUp() override
	{
		struct sigaction sa = {};
		sa.sa_handler = on_tick;
		sigemptyset(&sa.sa_mask);
		ASSERT_EQ(sigaction(SIGALRM, &sa, &saved_), 0);
		itimerval every_ms = {{0, 1000}, {0, 1000}};
		ASSERT_EQ(setitimer(ITIMER_REAL, &every_ms, nullptr), 0);
		ticks = 0;
	}

	void TearDown() override
	{
		itimerval off = {};
		setitimer(ITIMER_REAL, &off, nullptr);
		sigaction(SIGALRM, &saved_, nullptr);
		EXPECT_GT(ticks.load(), 0);
	}

private:
	struct sigaction saved_ = {};
};

TEST_F(HostTimer, ShellPopenReadsTheLineThatComesLate)
{
	for (int i = 0; i < 10; i++) {
		char line[64] = "untouched";
		int status = -1;
		sim::Output o = sim::capture([&] {
			status = shell_popen("sleep 0.02; echo late line", line, sizeof line, 1);
		});
		EXPECT_EQ(status, 0) << i;
		EXPECT_STREQ(line, "late line") << i;
		EXPECT_EQ(o.err, "") << i;
	}
}

// The advancing /proc/stat at 80 % busy: only a sample over the whole
// 100 ms sees it.
TEST_F(HostTimer, CpuUseSamplesItsWholeInterval)
{
	sim::write_fake("cpu_load", "80\n");
	for (int i = 0; i < 5; i++) {
		uint16_t use = 0;
		sim::capture([&] { use = get_cpu_use(); });
		EXPECT_NEAR(use, 80, 2) << i;
	}
	sim::remove_fake("cpu_load");
}

} // namespace
