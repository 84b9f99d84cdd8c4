// Calls made while a thread ends, after the library's per-thread spares may
// already be gone: each call still works, and nothing is read after it was
// freed or left behind (the suite runs this under ASan and valgrind too).
#include "pelorix.h"

#include "thread_exit_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int threads = 100;

// The first test of this executable: the host's key is made before the
// library's, so its destructor runs before the library frees its spares.
TEST(ThreadExit, HostKeyMadeBeforeTheLibrarys)
{
	EXPECT_EQ(run_key_host(threads), 0);
}

// The library's keys exist now: the host's destructor runs after them.
TEST(ThreadExit, HostKeyMadeAfterTheLibrarys)
{
	char sn[64];
	ASSERT_EQ(get_router_sn(sn), PELORIX_OK);
	EXPECT_EQ(run_key_host(threads), 0);
}

std::atomic<int> cpp_failures;

void one_round()
{
	char sn[64];
	uint8_t macs[PELORIX_BLACKLIST_MAX * PELORIX_MAC_LEN];
	uint16_t count = 0;
	int bad = (get_router_sn(sn) != PELORIX_OK) + (get_dev_black_list(macs, &count) != PELORIX_OK) +
		  (count == 0) + (set_ssid_switch(1, 1) != PELORIX_OK);
	cpp_failures += bad;
}

// Constructed before the thread's first call, so destroyed after the
// library's thread_local state would have been.
struct LastRound {
	~LastRound() { one_round(); }
};
thread_local LastRound last_round;

TEST(ThreadExit, CppHostThreadLocalDestructor)
{
	cpp_failures = 0;
	std::vector<std::thread> pool;
	for (int i = 0; i < threads; i++)
		pool.emplace_back([i] {
			(void)&last_round;
			if (i % 2)
				one_round();
		});
	for (std::thread &t : pool)
		t.join();
	EXPECT_EQ(cpp_failures, 0);
}

} // namespace
