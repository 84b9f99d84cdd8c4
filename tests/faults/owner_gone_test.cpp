// The daemon killed while a request waits for its answer: the broker tells
// the caller nothing, so only the 15 s time-out ends the call. Meanwhile
// other calls are not held up, and once the daemon is back calls succeed.
// Waits out the time-out, so it runs on its own.
#include "faults/serial.h"
#include "faults/services.h"
#include "support/capture.h"
#include "support/sim.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

bool devinfo_requested()
{
	return !sim::requests("dralod.devinfo", "get").empty();
}

TEST(OwnerGone, CallEndsWithItsTimeOutOthersAreNotHeldUp)
{
	faults::Service broker = faults::Service::broker();
	faults::Service daemon = faults::Service::daemon();
	sim::fault({.object = "dralod.devinfo", .method = "get", .kind = sim::FaultKind::Silent});

	faults::Serial waiting;
	// Joined on the way out too, so a failure below reaches the test's report.
	faults::JoinedThread call([&] { waiting = faults::serial(); });
	faults::wait_until(devinfo_requested, "the devinfo request");
	daemon.kill();

	faults::Serial other;
	sim::Output o = sim::capture([&] { other = faults::serial(); });
	EXPECT_EQ(other.status, 1);
	EXPECT_EQ(other.sn, faults::untouched);
	EXPECT_EQ(o.out, faults::lookup_trace);

	call.join();
	EXPECT_EQ(waiting.status, 0);
	EXPECT_EQ(waiting.sn, "");

	daemon = faults::Service::daemon();
	faults::Serial back = faults::serial();
	EXPECT_EQ(back.status, 0);
	EXPECT_EQ(back.sn, faults::fixture_sn);
}

} // namespace
