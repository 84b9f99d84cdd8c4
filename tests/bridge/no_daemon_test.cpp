/*
 * Requests that reach a broker but find the wanted object unregistered, or that lack an object or
 * method name: each must return 1 and print its exact trace.
 */
#include "pelorix.h"

#include "support/capture.h"

#include <gtest/gtest.h>

namespace {

TEST(NoDaemon, UnregisteredObjectIsLoggedAndFails)
{
	UbusRequest req = {};
	req.obj_name = "dralod.devinfo";
	req.method = "get";
	req.handler = receive_devinfo_message;
	DevInfoReply info = {};
	uint32_t status = 0;
	sim::Output o = sim::capture([&] { status = start_ubus_cmd(nullptr, &req, &info); });
	EXPECT_EQ(status, 1u);
	EXPECT_EQ(o.out, "dralod.devinfo\nget ubus id error\n");
	EXPECT_EQ(o.err, "");
	EXPECT_STREQ(info.sn, "");
}

TEST(NoDaemon, MissingObjectOrMethodIsTracedAfterConnecting)
{
	struct Case {
		const char *obj;
		const char *method;
	} cases[] = {{nullptr, "get"}, {"dralod.devinfo", nullptr}, {nullptr, nullptr}};
	for (const Case &c : cases) {
		UbusRequest req = {};
		req.obj_name = c.obj;
		req.method = c.method;
		uint32_t status = 0;
		sim::Output o = sim::capture([&] { status = start_ubus_cmd(nullptr, &req, nullptr); });
		EXPECT_EQ(status, 1u);
		// This trace carries 1369, not the 1357 of a failed connect, so it shows the request got
		// past connecting first.
		EXPECT_EQ(o.out, "Router_ubus(1369)-<deal_obj_message>\nget ubus id error");
	}
}

} // namespace
