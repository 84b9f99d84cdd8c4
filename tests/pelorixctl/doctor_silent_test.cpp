// pelorixctl doctor waits out one silent reply and one silent greeting
// (15 s each), in an executable of its own so it runs beside the rest.
#include "doctor_run.h"

#include "support/sim.h"
#include "support/ubus_peers.h"

#include <gtest/gtest.h>

namespace {

TEST(DoctorSilent, AReplyThatNeverComesIsNamedAlone)
{
	sim::reset();
	sim::fault({.object = "dralod.waninfo", .method = "get", .kind = sim::FaultKind::Silent});
	ctltest::DoctorRun d = ctltest::run_doctor();
	sim::reset();
	EXPECT_EQ(d.run.exit_code, 1);
	EXPECT_EQ(d.mismatches, std::vector<std::string>{"reply dralod.waninfo get: no answer within 15 s"});
}

TEST(DoctorSilent, ABrokerThatNeverGreetsDoesNotAnswer)
{
#ifdef PELORIX_UBUS_SYSTEM
	GTEST_SKIP() << "the system libubus waits for its greeting without a bound";
#endif
	// Accepts the connection, then says nothing until released.
	ScriptedPeer peer;
	peer.barrier();
	peer.start();
	ctltest::DoctorRun d = ctltest::run_doctor({"-s", peer.socket()});
	peer.release();
	EXPECT_EQ(d.run.exit_code, 1);
	EXPECT_EQ(d.mismatches, std::vector<std::string>{"broker " + peer.socket() + ": no broker answers"});
	EXPECT_EQ(peer.finish(), "");
}

} // namespace
