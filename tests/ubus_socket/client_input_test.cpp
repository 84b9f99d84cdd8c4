// What our client does with wrong, odd or hostile bytes from the socket:
// never more than a failed request, never a read past what arrived, and
// the connection stays usable whenever the stream is still in step.
#include "support/ubus_peers.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

constexpr uint32_t hello_id = 0x0a0b0c0d;
constexpr uint32_t obj_id = 0x2000;

Bytes hello(uint32_t id = hello_id)
{
	return frame(UBUS_MSG_HELLO, 0, id, {});
}

// The exact bytes the client must send. seq counts the requests of one connection, so the first is
// 1 and the second 2, and an empty DATA attribute is there even though the tests pass no message.
Bytes invoke_request(uint16_t seq)
{
	return frame(UBUS_MSG_INVOKE, seq, obj_id,
		     cat({attr_u32(UBUS_ATTR_OBJID, obj_id), attr_string(UBUS_ATTR_METHOD, "get"),
			  attr_raw(UBUS_ATTR_DATA, {})}));
}

// peer goes into the header only; OBJID stays obj_id, so a case with obj_id + 1 differs in the
// header alone.
Bytes status(uint16_t seq, uint32_t code, uint32_t peer = obj_id)
{
	return frame(UBUS_MSG_STATUS, seq, peer,
		     cat({attr_u32(UBUS_ATTR_STATUS, code), attr_u32(UBUS_ATTR_OBJID, obj_id)}));
}

Bytes data(uint16_t seq, const Bytes &list, uint32_t peer = obj_id)
{
	return frame(UBUS_MSG_DATA, seq, peer,
		     cat({attr_u32(UBUS_ATTR_OBJID, obj_id), attr_raw(UBUS_ATTR_DATA, list)}));
}

// A header whose payload length field says len.
Bytes header_with_length(uint8_t version, uint32_t len)
{
	// frame gives a proper header; only its first 8 bytes stay, and len follows with its high byte
	// first, so 0x100004 becomes 00 10 00 04. No payload is added, so the client has to judge the
	// length by itself.
	Bytes b = frame(UBUS_MSG_STATUS, 1, obj_id, {});
	b[0] = version;
	b.resize(8);
	for (int shift = 24; shift >= 0; shift -= 8)
		b.push_back(uint8_t(len >> shift));
	return b;
}

// Counts handler calls and records each payload length.
struct Seen {
	int calls = 0;
	std::vector<size_t> lens;
};

void on_data(ubus_request *req, int type, blob_attr *msg)
{
	auto *seen = static_cast<Seen *>(req->priv);
	EXPECT_EQ(type, UBUS_MSG_DATA);
	EXPECT_EQ(blob_id(msg), unsigned(UBUS_ATTR_DATA));
	seen->calls++;
	seen->lens.push_back(blob_len(msg));
}

struct InputCase {
	const char *name;
	Bytes answer;		// sent after the first INVOKE
	int rc;
	int calls;
	bool stream_kept;	// a second INVOKE on the connection still works
	bool byte_by_byte = false;
};

Bytes largest_data()
{
	// Header word L = 1 MiB exactly: OBJID (8) + DATA header (4) + payload.
	Bytes payload(UBUS_MAX_MSGLEN - 4 - 8 - 4, 0);
	return data(1, payload);
}

// What decides stream_kept is whether the header can be used to find the next message. A bad
// attribute in a well-framed message costs that message only: 07000040 claims 64 bytes in an
// 8-byte payload, so the handler isn't called and the next status still ends the request with 0. A
// length over the limit or below its own 4 bytes, or another version, leaves no known start for
// what follows. The stray statuses carry 3, which would become rc if one were taken. Bytes inside
// DATA are handed over unexamined, hence one call for the garbage.
const InputCase inputs[] = {
	{"StatusWithoutStatusAttribute",
	 frame(UBUS_MSG_STATUS, 1, obj_id, attr_u32(UBUS_ATTR_OBJID, obj_id)),
	 UBUS_STATUS_INVALID_ARGUMENT, 0, true},
	{"StatusAttributeOfTwoBytes",
	 frame(UBUS_MSG_STATUS, 1, obj_id, attr_raw(UBUS_ATTR_STATUS, {0, 0})),
	 UBUS_STATUS_INVALID_ARGUMENT, 0, true},
	{"StatusAttributeOfEightBytes",
	 frame(UBUS_MSG_STATUS, 1, obj_id, attr_raw(UBUS_ATTR_STATUS, Bytes(8, 0))),
	 UBUS_STATUS_INVALID_ARGUMENT, 0, true},
	{"RepliesForAnotherSeqDropped",
	 cat({data(9, {}), status(9, 3), status(1, 0)}), 0, 0, true},
	{"RepliesForAnotherPeerDropped",
	 cat({data(1, {}, obj_id + 1), status(1, 3, obj_id + 1), status(1, 0)}), 0, 0, true},
	{"DataAfterStatusDropped", cat({status(1, 0), data(1, {})}), 0, 0, true},
	{"LastStatusValueReturned", cat({data(1, {}), status(1, 12)}), 12, 1, true},
	{"AttributeLongerThanTheMessage",
	 cat({frame(UBUS_MSG_DATA, 1, obj_id, from_hex("07000040 00000000")), status(1, 0)}), 0, 0, true},
	{"AttributeLengthBelowItsHeader",
	 cat({frame(UBUS_MSG_DATA, 1, obj_id, from_hex("07000002 00000000")), status(1, 0)}), 0, 0, true},
	{"GarbageInsideData", cat({data(1, from_hex("ffffffff")), status(1, 0)}), 0, 1, true},
	{"UnknownMessageTypeIgnored",
	 cat({frame(99, 1, obj_id, attr_u32(UBUS_ATTR_STATUS, 5)), status(1, 0)}), 0, 0, true},
	{"PipelinedRepliesInOneWrite", cat({data(1, {}), data(1, {}), status(1, 0)}), 0, 2, true},
	{"ReplySplitIntoSingleBytes", cat({data(1, {}), status(1, 0)}), 0, 1, true, true},
	{"LargestMessageAccepted", cat({largest_data(), status(1, 0)}), 0, 1, true},
	{"OversizeHeaderLosesTheStream", header_with_length(0, UBUS_MAX_MSGLEN + 4),
	 UBUS_STATUS_CONNECTION_FAILED, 0, false},
	{"UnpaddedOversizeHeader", header_with_length(0, UBUS_MAX_MSGLEN + 1),
	 UBUS_STATUS_CONNECTION_FAILED, 0, false},
	{"LengthBelowFour", header_with_length(0, 2), UBUS_STATUS_CONNECTION_FAILED, 0, false},
	{"VersionOne", header_with_length(1, 12), UBUS_STATUS_CONNECTION_FAILED, 0, false},
};

class ClientInput : public testing::TestWithParam<InputCase> {};

TEST_P(ClientInput, EndsAsAFailedRequestAtWorst)
{
	const InputCase &c = GetParam();
	ScriptedPeer peer;
	peer.send(hello());
	peer.expect(invoke_request(1), "first INVOKE");
	if (c.byte_by_byte) {
		for (uint8_t b : c.answer)
			peer.send({b});
	} else {
		peer.send(c.answer);
	}
	// Only a connection still in step may carry a second request; otherwise the next thing the
	// peer waits for is the close.
	if (c.stream_kept) {
		peer.expect(invoke_request(2), "second INVOKE");
		peer.send(status(2, 0));
	}
	peer.expect_close();
	peer.start();

	ubus_context *ctx = ubus_connect(peer.socket().c_str());
	ASSERT_NE(ctx, nullptr);
	Seen seen;
	EXPECT_EQ(ubus_invoke(ctx, obj_id, "get", nullptr, on_data, &seen, 5000), c.rc);
	EXPECT_EQ(seen.calls, c.calls);
	Seen after;
	// The same context again shows whether the connection survived. after.calls must stay 0, so a
	// late DATA for seq 1, as in DataAfterStatusDropped, can't reach the second request's handler.
	int second = ubus_invoke(ctx, obj_id, "get", nullptr, on_data, &after, 5000);
	EXPECT_EQ(second, c.stream_kept ? 0 : UBUS_STATUS_CONNECTION_FAILED);
	EXPECT_EQ(after.calls, 0);
	// Freed before finish, because the script ends by waiting for the client to close.
	ubus_free(ctx);
	EXPECT_EQ(peer.finish(), "");
}

INSTANTIATE_TEST_SUITE_P(Replies, ClientInput, testing::ValuesIn(inputs),
			 [](const testing::TestParamInfo<InputCase> &i) { return i.param.name; });

TEST(ClientInput, LargestDataReachesTheHandlerWhole)
{
	ScriptedPeer peer;
	peer.send(hello());
	peer.expect(invoke_request(1));
	peer.send(cat({largest_data(), status(1, 0)}));
	peer.expect_close();
	peer.start();
	ubus_context *ctx = ubus_connect(peer.socket().c_str());
	ASSERT_NE(ctx, nullptr);
	Seen seen;
	EXPECT_EQ(ubus_invoke(ctx, obj_id, "get", nullptr, on_data, &seen, 5000), 0);
	// 1048576 - 16 = 1048560 bytes in a single entry, so delivery in pieces would fail here.
	EXPECT_EQ(seen.lens, std::vector<size_t>{UBUS_MAX_MSGLEN - 16});
	ubus_free(ctx);
	EXPECT_EQ(peer.finish(), "");
}

TEST(ClientInput, BrokerGoneMidRequestIsConnectionFailed)
{
	ScriptedPeer peer;
	peer.send(hello());
	peer.expect(invoke_request(1));
	// A message announced but cut short.
	peer.send(cat({header_with_length(0, 100), Bytes(20, 0)}));
	// The length of 100 counts its own 4 bytes, so 96 should follow and only 20 do.
	peer.close();
	peer.start();
	ubus_context *ctx = ubus_connect(peer.socket().c_str());
	ASSERT_NE(ctx, nullptr);
	Seen seen;
	// A timeout of 0 waits without limit, so only the closed socket can end this request.
	EXPECT_EQ(ubus_invoke(ctx, obj_id, "get", nullptr, on_data, &seen, 0), UBUS_STATUS_CONNECTION_FAILED);
	uint32_t id = 0;
	EXPECT_EQ(ubus_lookup_id(ctx, "x", &id), UBUS_STATUS_CONNECTION_FAILED);
	ubus_free(ctx);
	EXPECT_EQ(peer.finish(), "");
}

// The HELLO decides whether the connection is accepted at all.
struct HelloCase {
	const char *name;
	Bytes bytes;
	bool accepted;
};

// What a host gets when it copies the four wire bytes into a uint32_t without converting them. On
// a little-endian host 1 becomes 0x01000000; on a big-endian one it stays 1.
uint32_t host_order_of_wire(uint32_t wire)
{
	uint8_t b[4] = {uint8_t(wire >> 24), uint8_t(wire >> 16), uint8_t(wire >> 8), uint8_t(wire)};
	uint32_t v;
	std::memcpy(&v, b, 4);
	return v;
}

Bytes hello_with(uint8_t version, uint8_t type, uint32_t peer, const Bytes &attrs = {})
{
	Bytes b = frame(type, 0, peer, attrs);
	b[0] = version;
	return b;
}

// A peer id that reads as 0 or 1 in host order is refused. On a little-endian host PeerOneAsStored
// sends 01 00 00 00, which reads as 1, and PeerOneOnTheWire sends 00 00 00 01, which reads as
// 0x01000000 and is accepted.
const HelloCase hellos[] = {
	{"Plain", hello(), true},
	{"WithPayloadRead", hello_with(0, UBUS_MSG_HELLO, hello_id, attr_u32(UBUS_ATTR_STATUS, 0)), true},
	{"PeerZero", hello(0), false},
	// Taken as host-order bytes, these read as 1 on this or on the other byte order.
	{"PeerOneAsStored", hello(host_order_of_wire(1) == 1 ? 1 : 0x01000000), false},
	{"PeerOneOnTheWire", hello(host_order_of_wire(1) == 1 ? 0x01000000 : 1), true},
	{"NotAHello", hello_with(0, UBUS_MSG_STATUS, hello_id), false},
	{"VersionOne", hello_with(1, UBUS_MSG_HELLO, hello_id), false},
	{"Nothing", {}, false},
};

class Hello : public testing::TestWithParam<HelloCase> {};

TEST_P(Hello, DecidesTheConnection)
{
	const HelloCase &c = GetParam();
	ScriptedPeer peer;
	peer.send(c.bytes);
	if (c.accepted) {
		// What followed the HELLO was read with it, so the stream is in step.
		peer.expect(frame(UBUS_MSG_LOOKUP, 1, 0, attr_string(UBUS_ATTR_OBJPATH, "a.b")));
		peer.send(frame(UBUS_MSG_STATUS, 1, 0, attr_u32(UBUS_ATTR_STATUS, 4)));
		peer.expect_close();
	} else {
		peer.close();
	}
	peer.start();
	ubus_context *ctx = ubus_connect(peer.socket().c_str());
	EXPECT_EQ(ctx != nullptr, c.accepted);
	if (ctx) {
		// Rebuilds the id from bytes 4 to 7 of the header that was sent. The empty HELLO must not
		// get here, as it should yield no context.
		uint32_t wire = uint32_t(c.bytes[4]) << 24 | c.bytes[5] << 16 | c.bytes[6] << 8 | c.bytes[7];
		EXPECT_EQ(ctx->local_id, host_order_of_wire(wire));
		uint32_t id = 77;
		EXPECT_EQ(ubus_lookup_id(ctx, "a.b", &id), UBUS_STATUS_NOT_FOUND);
		EXPECT_EQ(id, 77u);
		ubus_free(ctx);
	}
	EXPECT_EQ(peer.finish(), "");
}

INSTANTIATE_TEST_SUITE_P(Connect, Hello, testing::ValuesIn(hellos),
			 [](const testing::TestParamInfo<HelloCase> &i) { return i.param.name; });

TEST(Connect, NoBrokerGivesNoContext)
{
	TempDir dir;
	EXPECT_EQ(ubus_connect((dir.path() + "/nothing.sock").c_str()), nullptr);
	// 200 characters don't fit the path field of a Unix socket address.
	EXPECT_EQ(ubus_connect(std::string(200, 'x').c_str()), nullptr);
}

} // namespace

namespace {

TEST(ClientInput, AnswerRightBeforeTheBrokerLeavesStillCounts)
{
	ScriptedPeer peer;
	peer.send(hello());
	peer.expect(invoke_request(1));
	// Answer and end of stream can be waiting together, so the client must use up what has arrived
	// before it reports the loss.
	peer.send(cat({data(1, {}), status(1, 0)}));
	peer.close();
	peer.start();
	ubus_context *ctx = ubus_connect(peer.socket().c_str());
	ASSERT_NE(ctx, nullptr);
	Seen seen;
	EXPECT_EQ(ubus_invoke(ctx, obj_id, "get", nullptr, on_data, &seen, 0), 0);
	EXPECT_EQ(seen.calls, 1);
	ubus_free(ctx);
	EXPECT_EQ(peer.finish(), "");
}

} // namespace

namespace {

bool lost_called = false;

void on_lost(ubus_context *)
{
	lost_called = true;
	uloop_end();
}

int empty_method(ubus_context *, ubus_object *, ubus_request_data *, const char *, blob_attr *)
{
	return 0;
}

const ubus_method empty_methods[] = {UBUS_METHOD_NOARG("m", empty_method)};
ubus_object_type one_method_type = UBUS_OBJECT_TYPE("t", empty_methods);

// What a timer of the loop does with the context after the broker left.
struct LateWork {
	// Must stay the first member: fire gets a pointer to t and casts it to the whole LateWork.
	uloop_timeout t = {};
	ubus_context *ctx = nullptr;
	enum Kind { OwnRequest, DeferredAnswer, Nothing } kind = Nothing;
	int rc = -1;
	static void fire(uloop_timeout *t)
	{
		auto *self = reinterpret_cast<LateWork *>(t);
		uint32_t id = 0;
		ubus_request_data req = {};
		req.object = 0x3000;
		req.peer = 0x77;
		req.seq = 9;
		if (self->kind == DeferredAnswer)
			self->rc = ubus_send_reply(self->ctx, &req, nullptr);
		else if (self->kind == OwnRequest)
			self->rc = ubus_lookup_id(self->ctx, "x", &id);
	}
};

class ServerInput : public testing::TestWithParam<LateWork::Kind> {};

// The broker goes while a timer of the loop talks to it, or even before the
// loop starts: the loop still hears about it, though it may no longer
// watch the socket.
TEST_P(ServerInput, LossReachesTheLoop)
{
	LateWork::Kind kind = GetParam();
	bool reply = kind == LateWork::DeferredAnswer;
	ScriptedPeer peer;
	peer.send(hello());
	// 82000008 is a table of 8 bytes, and 00016d00 its name: length 1, m and a NUL. Nothing
	// follows, as the method takes no arguments.
	peer.expect(frame(UBUS_MSG_ADD_OBJECT, 1, 0,
			  cat({attr_string(UBUS_ATTR_OBJPATH, "o"),
			       attr_raw(UBUS_ATTR_SIGNATURE, from_hex("82000008 00016d00"))})));
	peer.send(cat({frame(UBUS_MSG_DATA, 1, 0,
			     cat({attr_u32(UBUS_ATTR_OBJID, 0x3000), attr_u32(UBUS_ATTR_OBJTYPE, 0x4000)})),
		       frame(UBUS_MSG_STATUS, 1, 0, attr_u32(UBUS_ATTR_STATUS, 0))}));
	// The kind decides when the broker goes: once released from the barrier, after reading the
	// LOOKUP without answering it, or straight after the registration.
	if (reply)
		peer.barrier();
	else if (kind == LateWork::OwnRequest)
		peer.expect(frame(UBUS_MSG_LOOKUP, 2, 0, attr_string(UBUS_ATTR_OBJPATH, "x")));
	peer.close();
	peer.start();

	ubus_context *ctx = ubus_connect(peer.socket().c_str());
	ASSERT_NE(ctx, nullptr);
	ubus_object obj = {};
	obj.name = "o";
	obj.type = &one_method_type;
	obj.methods = empty_methods;
	obj.n_methods = 1;
	ASSERT_EQ(ubus_add_object(ctx, &obj), 0);
	EXPECT_EQ(obj.id, 0x3000u);
	EXPECT_EQ(one_method_type.id, 0x4000u);
	// The type is shared by all runs of this test. A kept id would make the next ADD_OBJECT send
	// that id in place of the signature the script expects.
	one_method_type.id = 0;
	if (reply) {
		// Gone before the answer is sent, unnoticed until then.
		peer.release();
		EXPECT_EQ(peer.finish(), "");
	}
	ctx->connection_lost = on_lost;
	ubus_add_uloop(ctx);
	LateWork work;
	work.t.cb = LateWork::fire;
	work.ctx = ctx;
	work.kind = kind;
	uloop_timeout_set(&work.t, 0);
	lost_called = false;
	// The limit turns a loss that is never reported into a failed check instead of a hang.
	uloop_run_timeout(10000);
	// Indexed by Kind, so it must keep the order of the enum. A reply that can't be sent gives
	// NO_DATA, a lookup CONNECTION_FAILED, and -1 means fire made no call.
	const int want[] = {UBUS_STATUS_CONNECTION_FAILED, UBUS_STATUS_NO_DATA, -1};
	EXPECT_EQ(work.rc, want[kind]);
	EXPECT_TRUE(lost_called);
	ubus_free(ctx);
	EXPECT_EQ(peer.finish(), "");
}

std::string kind_name(const testing::TestParamInfo<LateWork::Kind> &i)
{
	// Also in the order of the enum.
	static const char *const names[] = {"OwnRequest", "DeferredAnswer", "Nothing"};
	return names[i.param];
}

INSTANTIATE_TEST_SUITE_P(Timers, ServerInput,
			 testing::Values(LateWork::OwnRequest, LateWork::DeferredAnswer, LateWork::Nothing),
			 kind_name);

} // namespace
