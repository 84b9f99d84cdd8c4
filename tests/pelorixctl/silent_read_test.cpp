// A record setter whose read times out: the library returns 0 with the
// record zeroed where the daemon said nothing, which is no base for a
// write.
#include "run_ctl.h"

#include "support/sim.h"

#include <gtest/gtest.h>

namespace {

TEST(SilentRead, ATimedOutReadIsNoBaseForAWrite)
{
	sim::reset();
	sim::fault({.object = "dralod.wifi.1.ap.1", .method = "get", .kind = sim::FaultKind::Silent, .times = 1});
	ctltest::Run r = ctltest::run_ctl({"--yes", "set_ssid_cfg", "index=1", "ssid=Changed-net"});
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_EQ(r.err.rfind("pelorixctl: set_ssid_cfg: cannot keep the fields not given as get_wlan_cfg 1 read them: "
			      "encrypt: a security the library has a code for, got 6 (a field the daemon left out, or a read that "
			      "timed out, reads as empty or 0); nothing written\n",
			      0),
		  0u)
		<< r.err;
	for (const sim::Request &q : sim::requests())
		EXPECT_EQ(q.method, "get") << q.object;
}

} // namespace
