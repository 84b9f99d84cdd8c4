// Brokers that leave while the request is being sent: a lookup or invoke not
// wholly sent reached no daemon, so the call fails (1, the lookup's trace
// lines, the caller's destination untouched). Once the invoke is all out, a
// daemon error is still the daemon's business (0).
#include "hostile_broker.h"

#include "support/capture.h"

extern "C" {
#include <libubox/blobmsg.h>
}

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace hostile;

const std::string devinfo = "dralod.devinfo";

TEST(LostSend, RunnerFailsWhatWasNotWhollySent)
{
	struct Case {
		const char *what;
		std::function<void(ScriptedPeer &)> script;
		uint32_t status;
		std::string out;
	} cases[] = {
		{"closes after the greeting", [](ScriptedPeer &p) {
			 p.send(hello());
			 p.close();
		 }, 1, lookup_trace},
		{"stops reading before its lookup answer", [](ScriptedPeer &p) {
			 p.send(hello());
			 p.expect(lookup_request(devinfo));
			 p.stop_reading();
			 p.send(lookup_answer(devinfo));
		 }, 1, lookup_trace},
		{"answers the invoke with a daemon error", [](ScriptedPeer &p) {
			 p.send(hello());
			 p.expect(lookup_request(devinfo));
			 p.send(lookup_answer(devinfo));
			 p.expect(invoke_request("get"));
			 p.send(status(invoke_seq, UBUS_STATUS_NOT_FOUND));
		 }, 0, ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		ScriptedPeer peer;
		c.script(peer);
		peer.start();
		Outcome o = read_devinfo(peer.socket().c_str());
		EXPECT_EQ(o.status, c.status);
		EXPECT_EQ(o.out, c.out);
		peer.finish();
	}
}

// The invoke frame of a "set" whose message is one long string.
Bytes big_invoke(blob_attr *msg)
{
	const auto *p = static_cast<const uint8_t *>(blob_data(msg));
	return frame(UBUS_MSG_INVOKE, invoke_seq, object_id,
		     cat({attr_u32(UBUS_ATTR_OBJID, object_id), attr_string(UBUS_ATTR_METHOD, "set"),
			  attr_raw(UBUS_ATTR_DATA, Bytes(p, p + blob_len(msg)))}));
}

TEST(LostSend, BrokerClosesInTheMiddleOfTheInvoke)
{
	// Far more than the socket buffers hold, so the close meets the send.
	const std::string value(900 * 1024, 'v');
	blob_buf *buf = get_vorna_buf();
	blob_buf_init(buf, 0);
	blobmsg_add_string(buf, "value", value.c_str());
	const Bytes invoke = big_invoke(buf->head);

	ScriptedPeer peer;
	peer.send(hello());
	peer.expect(lookup_request(devinfo));
	peer.send(lookup_answer(devinfo));
	peer.expect(cut(invoke, 4096));
	peer.close();
	peer.start();
	UbusRequest req = {};
	req.obj_name = devinfo.c_str();
	req.method = "set";
	req.msg = buf->head;
	uint32_t status = 0;
	sim::Output o = sim::capture([&] { status = start_ubus_cmd(peer.socket().c_str(), &req, nullptr); });
	EXPECT_EQ(status, 1u);
	EXPECT_EQ(o.out, lookup_trace);
	EXPECT_EQ(peer.finish(), "");
}

// Through the operations, with the broker named by the environment: it
// stops reading once it has the lookup, so nothing reaches a daemon.
class Operations : public ::testing::Test {
protected:
	void run(const std::string &object, const std::function<uint32_t()> &call)
	{
		ScriptedPeer peer;
		peer.send(hello());
		peer.expect(lookup_request(object));
		peer.stop_reading();
		peer.send(lookup_answer(object));
		peer.start();
		::setenv(PELORIX_UBUS_SOCKET_ENV, peer.socket().c_str(), 1);
		sim::Output o = sim::capture([&] { status_ = call(); });
		::unsetenv(PELORIX_UBUS_SOCKET_ENV);
		out_ = o.out;
		peer.finish();
	}
	uint32_t status_ = 0;
	std::string out_;
};

TEST_F(Operations, GetterLeavesTheCallersBufferAlone)
{
	char sn[64];
	std::memset(sn, 'x', sizeof sn);
	run(devinfo, [&] { return get_router_sn(sn); });
	EXPECT_EQ(status_, PELORIX_FAIL);
	EXPECT_EQ(out_, lookup_trace);
	EXPECT_EQ(std::string(sn, sizeof sn), std::string(sizeof sn, 'x'));
}

TEST_F(Operations, SettersFail)
{
	run(get_vorna_string(PELORIX_OBJ_WIFI1_AP1), [] { return set_ssid_switch(1, 1); });
	EXPECT_EQ(status_, PELORIX_FAIL);
	run(get_vorna_string(PELORIX_OBJ_VORNA_MF), [] { return set_dns(0x01020304, 0x05060708); });
	EXPECT_EQ(status_, PELORIX_FAIL);
	EXPECT_EQ(out_, "dralod.vorna.mf\nget ubus id error\n");
}

} // namespace
