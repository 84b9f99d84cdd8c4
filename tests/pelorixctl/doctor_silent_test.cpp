// pelorixctl doctor waits out one silent reply (15 s), in an executable of
// its own so it runs beside the rest.
#include "doctor_run.h"

#include "support/sim.h"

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

} // namespace
