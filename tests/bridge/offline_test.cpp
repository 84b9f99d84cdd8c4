/*
 * With no broker to connect to, start_ubus_cmd returns 1 for a read, a write and an empty request
 * alike, and the trace number tells a failed connect (1357) from a null request (1391).
 */
#include "pelorix.h"

#include "support/capture.h"

#include <gtest/gtest.h>

extern "C" {
#include <libubox/blobmsg.h>
}

namespace {

TEST(NoBroker, EveryRequestFailsWithTheConnectTrace)
{
	const std::string trace = "Router_ubus(1357)-<deal_obj_message>\nget ubus id error";

	UbusRequest read = {};
	read.obj_name = get_vorna_string(PELORIX_OBJ_DEVINFO);
	read.method = "get";
	read.handler = receive_devinfo_message;
	DevInfoReply info = {};
	uint32_t status = 0;
	sim::Output o = sim::capture([&] { status = start_ubus_cmd(nullptr, &read, &info); });
	EXPECT_EQ(status, 1u);
	EXPECT_EQ(o.out, trace);

	blob_buf *buf = get_vorna_buf();
	blob_buf_init(buf, 0);
	blobmsg_add_string(buf, "pppoename", "user");
	UbusRequest write = {};
	// Adding a field may move the buffer, so head is read only after the last add.
	write.obj_name = get_vorna_string(PELORIX_OBJ_WANINFO);
	write.method = "set";
	write.msg = buf->head;
	o = sim::capture([&] { status = start_ubus_cmd(nullptr, &write, nullptr); });
	EXPECT_EQ(status, 1u);
	EXPECT_EQ(o.out, trace);

	// The object and method are only looked at once connected.
	UbusRequest empty = {};
	o = sim::capture([&] { status = start_ubus_cmd(nullptr, &empty, nullptr); });
	EXPECT_EQ(status, 1u);
	EXPECT_EQ(o.out, trace);
}

TEST(NoBroker, NullRequestIsRefusedFirst)
{
	uint32_t status = 0;
	// There is no broker here either, so 1391 shows that the null check runs before the connect.
	sim::Output o = sim::capture([&] { status = start_ubus_cmd(nullptr, nullptr, nullptr); });
	EXPECT_EQ(status, 1u);
	EXPECT_EQ(o.out, "Router_ubus(1391)-<start_ubus_cmd>\nget ubus id error");
}

} // namespace
