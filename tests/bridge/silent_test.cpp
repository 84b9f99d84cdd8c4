// A daemon that never answers: the request ends with the invoke's time-out.
#include "pelorix.h"

#include "support/sim.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SilentDaemon, RequestReturnsAfterTheTimeOutWithDestinationUntouched)
{
	sim::reset();
	sim::fault({.object = "dralod.devinfo", .method = "get", .kind = sim::FaultKind::Silent});
	UbusRequest req = {};
	req.obj_name = "dralod.devinfo";
	req.method = "get";
	req.handler = receive_devinfo_message;
	DevInfoReply info = {};
	EXPECT_EQ(start_ubus_cmd(nullptr, &req, &info), 0u);
	DevInfoReply zero = {};
	EXPECT_EQ(std::memcmp(&info, &zero, sizeof(info)), 0);
	EXPECT_EQ(sim::requests("dralod.devinfo", "get").size(), 1u);
}

} // namespace
