// A daemon that answers after the caller's 15 s time-out: the late answer
// is never taken for the next call's, even when it arrives while that call
// waits for its own. Waits out the time-out, so it runs on its own.
#include "faults/serial.h"
#include "faults/services.h"
#include "support/sim.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LateReply, IsIgnoredAndTheNextCallGetsItsOwn)
{
	faults::Service broker = faults::Service::broker();
	faults::Service daemon = faults::Service::daemon();
	// The newest fault applies first: the first answer leaves half a second
	// after its caller gave up, the second is slow enough to be waited for
	// when the first goes out.
	sim::fault({.object = "dralod.devinfo", .method = "get", .kind = sim::FaultKind::Delay,
		    .ms = 1000, .times = 1});
	sim::fault({.object = "dralod.devinfo", .method = "get", .kind = sim::FaultKind::Delay,
		    .ms = PELORIX_UBUS_TIMEOUT_MS + 500, .times = 1});

	faults::Serial first = faults::serial();
	EXPECT_EQ(first.status, 0);
	EXPECT_EQ(first.sn, "");

	std::string state = sim::state();
	state.replace(state.find(faults::fixture_sn), std::string(faults::fixture_sn).size(), "SN-SECOND");
	sim::set_state(state);
	faults::Serial second = faults::serial();
	EXPECT_EQ(second.status, 0);
	EXPECT_EQ(second.sn, "SN-SECOND");
	EXPECT_EQ(sim::requests("dralod.devinfo", "get").size(), 2u);
}

} // namespace
