// One request from the real library to the simulated daemon and back, and
// what the daemon saw of it.
#include <gtest/gtest.h>
#include <string>

extern "C" {
#include <libubox/blobmsg.h>
}

#include "pelorix.h"
#include "support/sim.h"

namespace {

// The tests compare whole request lists, so each one has to start from the state sim::reset() sets
// up.
class ThroughTheLibrary : public testing::Test {
protected:
	void SetUp() override { sim::reset(); }
};

// Returns the library's status; the record itself is filled by the handler, which gets info as the
// call's private pointer. Callers zero the record first, so a field that the reply lacks reads as
// an empty string.
uint32_t read_devinfo(DevInfoReply &info)
{
	UbusRequest req{};
	req.obj_name = "dralod.devinfo";
	req.method = "get";
	req.handler = receive_devinfo_message;
	return start_ubus_cmd(nullptr, &req, &info);
}

TEST_F(ThroughTheLibrary, ReadFillsTheRecordAndIsRecorded)
{
	DevInfoReply info{};
	ASSERT_EQ(read_devinfo(info), 0u);
	EXPECT_STREQ(info.sn, "KV5093D2145000731");
	EXPECT_STREQ(info.model, "KV5093");
	EXPECT_EQ(sim::requests(), (std::vector<sim::Request>{{"dralod.devinfo", "get", {}}}));
}

TEST_F(ThroughTheLibrary, MissingFieldFaultLeavesTheFieldEmpty)
{
	// Only "sn" is left out of the reply: the call still returns 0 and the other fields arrive.
	sim::fault({.object = "dralod.devinfo", .kind = sim::FaultKind::Missing, .fields = {"sn"}});
	DevInfoReply info{};
	ASSERT_EQ(read_devinfo(info), 0u);
	EXPECT_STREQ(info.sn, "");
	EXPECT_STREQ(info.vendor, "Norvane");
}

TEST_F(ThroughTheLibrary, WriteThenReadShowsTheWrite)
{
	blob_buf *buf = get_vorna_buf();
	blob_buf_init(buf, 0);
	blobmsg_add_string(buf, "status", "off");
	UbusRequest set{};
	set.obj_name = "dralod.ledswitch";
	set.method = "set";
	// Take head only after the last field is added, because adding can reallocate the buffer and
	// move it.
	set.msg = buf->head;
	ASSERT_EQ(start_ubus_cmd(nullptr, &set, nullptr), 0u);

	LedStatusReply led{};
	UbusRequest get{};
	get.obj_name = "dralod.ledswitch";
	get.method = "get";
	get.handler = receive_ledstatus_message;
	ASSERT_EQ(start_ubus_cmd(nullptr, &get, &led), 0u);
	EXPECT_STREQ(led.status, "off");

	EXPECT_EQ(sim::requests("dralod.ledswitch"),
		  (std::vector<sim::Request>{{"dralod.ledswitch", "set", {{"status", "STRING", "off"}}},
					     {"dralod.ledswitch", "get", {}}}));
}

} // namespace
