// Requests that end by their time-out, with short time-outs: nobody
// answers, the answer comes late, the owner dies, the broker dies.
#include "report.h"

#include <chrono>
#include <gtest/gtest.h>

namespace {

TEST(Wait, LateReplyAfterTimeOutIsDroppedLikeTheCapture)
{
	Transcript t = load_transcript("14_lib_timeout_and_late_reply.txt");
	ScriptedPeer peer;
	peer.replay(t, "client", 1, 5);
	// The late answer leaves only once the caller has given up on it.
	peer.barrier();
	peer.replay(t, "client", 9, 10);
	peer.replay(t, "client", 11, 18);
	peer.expect_close();
	peer.start();
	{
		Reporter r(peer.socket());
		ASSERT_NE(r.ctx(), nullptr);
		r.lookup("test.obj");
		blob_buf b = {};
		blob_buf_init(&b, 0);
		blobmsg_add_u32(&b, "ms", 1000);
		r.invoke(r.id, "defer", b.head, 300);
		blob_buf_free(&b);
		r.say("sleeping 1500 ms so the late reply arrives");
		peer.release();
		r.invoke(r.id, "two", nullptr, 15000);
		EXPECT_EQ(without_timing(r.lines), without_timing(t.report));
	}
	EXPECT_EQ(peer.finish(), "");
}

class SlowBus : public testing::Test {
protected:
	void SetUp() override
	{
		server_ = start_test_server(broker_.socket(), {"test"});
		ctx_ = ubus_connect(broker_.socket().c_str());
		ASSERT_NE(ctx_, nullptr);
		ASSERT_EQ(ubus_lookup_id(ctx_, "test.obj", &obj_), 0);
	}
	void TearDown() override { ubus_free(ctx_); }

	BrokerProcess broker_;
	std::unique_ptr<Child> server_;
	ubus_context *ctx_ = nullptr;
	uint32_t obj_ = 0;
};

// Each reply's "ms" member, or -1 for a reply without one.
struct MsReplies {
	std::vector<int64_t> ms;
	static void on_data(ubus_request *req, int, blob_attr *msg)
	{
		static const blobmsg_policy policy[] = {{"ms", BLOBMSG_TYPE_INT32}};
		blob_attr *tb[1];
		blobmsg_parse(policy, 1, tb, blob_data(msg), blob_len(msg));
		static_cast<MsReplies *>(req->priv)->ms.push_back(tb[0] ? blobmsg_get_u32(tb[0]) : -1);
	}
};

int defer(ubus_context *ctx, uint32_t obj, int ms, int timeout, MsReplies *r)
{
	blob_buf b = {};
	blob_buf_init(&b, 0);
	if (ms >= 0)
		blobmsg_add_u32(&b, "ms", uint32_t(ms));
	int rc = ubus_invoke(ctx, obj, "defer", b.head, MsReplies::on_data, r, timeout);
	blob_buf_free(&b);
	return rc;
}

TEST_F(SlowBus, NoAnswerEndsByTheTimeOutAndTheConnectionGoesOn)
{
	MsReplies r;
	EXPECT_EQ(defer(ctx_, obj_, -1, 300, &r), UBUS_STATUS_TIMEOUT);
	EXPECT_TRUE(r.ms.empty());
	EXPECT_EQ(defer(ctx_, obj_, 0, 5000, &r), 0);
	EXPECT_EQ(r.ms, std::vector<int64_t>{0});
}

TEST_F(SlowBus, LateAnswerNeverReachesTheNextRequest)
{
	MsReplies first, second;
	EXPECT_EQ(defer(ctx_, obj_, 400, 200, &first), UBUS_STATUS_TIMEOUT);
	// This one is answered after the first one's late reply has come in.
	EXPECT_EQ(defer(ctx_, obj_, 450, 5000, &second), 0);
	EXPECT_TRUE(first.ms.empty());
	EXPECT_EQ(second.ms, std::vector<int64_t>{450});
}

TEST_F(SlowBus, OwnerDyingMidRequestEndsByTheTimeOut)
{
	MsReplies r;
	EXPECT_EQ(ubus_invoke(ctx_, obj_, "die", nullptr, MsReplies::on_data, &r, 300),
		  UBUS_STATUS_TIMEOUT);
	EXPECT_TRUE(r.ms.empty());
	// The broker drops the dead owner's objects once it sees the hang-up.
	int rc = 0;
	for (int i = 0; i < 1000 && rc != UBUS_STATUS_NOT_FOUND; i++) {
		uint32_t id;
		rc = ubus_lookup_id(ctx_, "test.obj", &id);
		if (rc != UBUS_STATUS_NOT_FOUND)
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	EXPECT_EQ(rc, UBUS_STATUS_NOT_FOUND);
}

TEST_F(SlowBus, BrokerDyingMidRequestEndsItAtOnce)
{
	std::thread killer([this] {
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		broker_.child().kill_now(SIGKILL);
	});
	MsReplies r;
	// No time-out at all: only the lost connection can end it.
	EXPECT_EQ(defer(ctx_, obj_, -1, 0, &r), UBUS_STATUS_CONNECTION_FAILED);
	killer.join();
	EXPECT_TRUE(r.ms.empty());
}

} // namespace
