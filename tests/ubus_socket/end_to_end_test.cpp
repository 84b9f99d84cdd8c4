// Our client, the broker and our object server as separate processes, the
// way the library meets the daemon on the router.
#include "support/ubus_peers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

// Each test gets its own broker with both object servers on it, so a test may kill any of these
// processes without disturbing the next one.
class Bus : public testing::Test {
protected:
	void SetUp() override
	{
		srv_ = start_test_server(broker_.socket(), {"srv"});
		test_ = start_test_server(broker_.socket(), {"test"});
		ctx_ = ubus_connect(broker_.socket().c_str());
		ASSERT_NE(ctx_, nullptr);
	}
	void TearDown() override { ubus_free(ctx_); }

	// A failed lookup is recorded against the test but does not stop it; the caller then goes on
	// with id 0.
	uint32_t id_of(const char *path)
	{
		uint32_t id = 0;
		EXPECT_EQ(ubus_lookup_id(ctx_, path, &id), 0) << path;
		return id;
	}

	BrokerProcess broker_;
	std::unique_ptr<Child> srv_, test_;
	ubus_context *ctx_ = nullptr;
};

// Holds what a lookup callback was shown, with its own strings, so that results can be examined
// after ubus_lookup has returned.
struct Found {
	std::string path;
	uint32_t id, type_id;
	std::string signature;	// "method(arg:type,...)" per method
};

// Turns a signature into text: the outer level has one entry per method, and each entry holds the
// arguments with their blobmsg type as a u32. A method echo with sn of type 3 and idx of type 5
// becomes "echo(sn:3,idx:5)".
std::string describe_signature(blob_attr *sig)
{
	std::string out;
	blob_attr *m;
	size_t rem;
	blob_for_each_attr(m, sig, rem) {
		out += std::string(blobmsg_name(m)) + "(";
		blob_attr *a;
		size_t arem = blobmsg_data_len(m);
		bool first = true;
		// A method entry carries its name ahead of its contents, so this walk starts at
		// blobmsg_data, past the name, and uses the length measured from there.
		__blob_for_each_attr(a, blobmsg_data(m), arem) {
			out += (first ? "" : ",") + std::string(blobmsg_name(a)) + ":" +
			       std::to_string(blobmsg_get_u32(a));
			first = false;
		}
		out += ")";
	}
	return out;
}

// Called once per matching object; priv is the vector given to ubus_lookup. An object without a
// signature gets an empty string.
void collect(ubus_context *, ubus_object_data *obj, void *priv)
{
	static_cast<std::vector<Found> *>(priv)->push_back(
		{obj->path, obj->id, obj->type_id, obj->signature ? describe_signature(obj->signature) : ""});
}

std::vector<std::string> paths(const std::vector<Found> &found)
{
	std::vector<std::string> out;
	for (const auto &f : found)
		out.push_back(f.path);
	return out;
}

struct LookupCase {
	const char *path;	// null: everything
	int rc;
	std::vector<std::string> found;
};

// The expected paths are compared as ordered lists, so they also fix the order of the answers. It
// is alphabetical and not the order of registration: the server adds dralod.neighbourinfo before
// dralod.devinfo, yet devinfo is expected first.
const LookupCase lookups[] = {
	{"dralod.devinfo", 0, {"dralod.devinfo"}},
	{"dralod.nothere", UBUS_STATUS_NOT_FOUND, {}},
	{"test.temp", UBUS_STATUS_NOT_FOUND, {}},	// registered, then removed
	{"", UBUS_STATUS_INVALID_ARGUMENT, {}},
	{"test.shared*", 0, {"test.shared1", "test.shared2"}},
	{"dralod.*", 0, {"dralod.devinfo", "dralod.neighbourinfo"}},
	{"test.obj*", 0, {"test.obj"}},
	{"nothing*", UBUS_STATUS_NOT_FOUND, {}},
	{"*", 0, {"dralod.devinfo", "dralod.neighbourinfo", "test.obj", "test.shared1", "test.shared2"}},
	{nullptr, 0, {"dralod.devinfo", "dralod.neighbourinfo", "test.obj", "test.shared1", "test.shared2"}},
};

class Lookup : public Bus, public testing::WithParamInterface<LookupCase> {};

TEST_P(Lookup, FindsByNamePrefixOrAll)
{
	const LookupCase &c = GetParam();
	std::vector<Found> found;
	EXPECT_EQ(ubus_lookup(ctx_, c.path, collect, &found), c.rc);
	EXPECT_EQ(paths(found), c.found);
	// ubus_lookup_id keeps the last match and leaves the id alone otherwise.
	uint32_t id = 0xdeadbeef;
	EXPECT_EQ(ubus_lookup_id(ctx_, c.path, &id), c.rc);
	EXPECT_EQ(id, found.empty() ? 0xdeadbeef : found.back().id);
}

INSTANTIATE_TEST_SUITE_P(Paths, Lookup, testing::ValuesIn(lookups));

TEST_F(Bus, LookupShowsTypesAndSignaturesAsRegistered)
{
	std::vector<Found> found;
	ASSERT_EQ(ubus_lookup(ctx_, nullptr, collect, &found), 0);
	ASSERT_EQ(found.size(), 5u);
	// Finds an entry by path, so the checks below do not depend on the order of the answers. The
	// path must be one of those found.
	auto by = [&](const std::string &p) {
		return *std::find_if(found.begin(), found.end(), [&](const Found &f) { return f.path == p; });
	};
	// Methods and arguments must come back in the order of the server's tables, so reordering or
	// extending test_methods there means changing this string.
	EXPECT_EQ(by("test.obj").signature,
		  "defer(ms:5)die()two()fail()empty()emptytable()echo(sn:3,idx:5,on:7)types()deep()");
	EXPECT_EQ(by("dralod.devinfo").signature, "get()");
	// Both shared objects are registered through one ubus_object_type, so the second must reuse
	// the type id the first obtained; test.obj has a type of its own.
	EXPECT_EQ(by("test.shared1").type_id, by("test.shared2").type_id);
	EXPECT_NE(by("test.shared1").type_id, by("test.obj").type_id);
	for (const auto &f : found) {
		EXPECT_GE(f.id, 1024u) << f.path;
		EXPECT_GE(f.type_id, 1024u) << f.path;
	}
}

// Every reply's blobmsg list as hex, in order.
struct Replies {
	std::vector<std::string> lists;
	// Gets the Replies through req->priv and stores the contents without the outer header. A reply
	// with no members therefore adds an empty string, while a call without any reply adds nothing.
	static void on_data(ubus_request *req, int, blob_attr *msg)
	{
		static_cast<Replies *>(req->priv)->lists.push_back(to_hex(blob_data(msg), blob_len(msg)));
	}
};

struct InvokeCase {
	const char *name;
	const char *object;
	const char *method;
	std::vector<std::pair<const char *, uint32_t>> args;	// u32 members
	int rc;
	std::vector<std::string> replies;
};

// NoData and EmptyData look alike but differ: the first handler sends no reply, so the list is
// empty, and the second sends one without members, so the list holds one empty string.
// ErrorAfterData expects the data to be delivered even though the call then ends with an error.
const InvokeCase invokes[] = {
	{"Get", "dralod.devinfo", "get", {}, 0,
	 {"82000058 000e6472 616c6f64 2e646576 696e666f 00000000 83000014 0002736e 00000000 534e3132 "
	  "33343500 8300001e 00036d61 63000000 30303a31 613a3262 3a33633a 34643a35 65000000 8500000c "
	  "00017800 00000005"}},
	{"EchoArguments", "test.obj", "echo", {{"idx", 7}, {"x", 0xffffffba}}, 0,
	 {"85000010 00036964 78000000 00000007 8500000c 00017800 ffffffba"}},
	{"TwoReplies", "test.obj", "two", {}, 0,
	 {"85000010 00047061 72740000 00000001", "85000010 00047061 72740000 00000002"}},
	{"ErrorAfterData", "test.obj", "fail", {}, UBUS_STATUS_INVALID_ARGUMENT,
	 {"83000010 00056572 726f7200 62616400"}},
	{"NoData", "test.obj", "empty", {}, 0, {}},
	{"EmptyData", "test.obj", "emptytable", {}, 0, {""}},
	{"MissingMethod", "test.obj", "nosuch", {}, UBUS_STATUS_METHOD_NOT_FOUND, {}},
	{"MethodOfAnotherObject", "dralod.devinfo", "two", {}, UBUS_STATUS_METHOD_NOT_FOUND, {}},
};

class Invoke : public Bus, public testing::WithParamInterface<InvokeCase> {};

TEST_P(Invoke, ReturnsTheOwnersStatusAndEveryReply)
{
	const InvokeCase &c = GetParam();
	blob_buf b = {};
	blob_buf_init(&b, 0);
	// Values travel as raw 32 bits, so a negative number is given by its bit pattern: 0xffffffba
	// is -70 when read as signed.
	for (const auto &[name, v] : c.args)
		blobmsg_add_u32(&b, name, v);
	Replies r;
	// A case without arguments passes a null message and not an empty one, which covers the calls
	// made with no data at all.
	EXPECT_EQ(ubus_invoke(ctx_, id_of(c.object), c.method, c.args.empty() ? nullptr : b.head,
			      Replies::on_data, &r, 5000),
		  c.rc);
	EXPECT_EQ(r.lists, c.replies);
	blob_buf_free(&b);
}

INSTANTIATE_TEST_SUITE_P(Methods, Invoke, testing::ValuesIn(invokes),
			 [](const testing::TestParamInfo<InvokeCase> &i) { return i.param.name; });

TEST_F(Bus, InvokeOfAnObjectNobodyHasIsNotFound)
{
	Replies r;
	// Ids below 1024 are never handed out.
	EXPECT_EQ(ubus_invoke(ctx_, 1000, "get", nullptr, Replies::on_data, &r, 5000),
		  UBUS_STATUS_NOT_FOUND);
	EXPECT_TRUE(r.lists.empty());
}

// Sizes around the 1 MiB limit: what the client refuses, what the broker
// refuses to pass on (it adds the caller's user and group), what goes through.
struct SizeCase {
	const char *name;
	size_t string_len;
	int rc;
};

// INVOKE payload = 4 + OBJID 8 + METHOD "echo" 12 + DATA 4 + string attr
// (4 + name header 8 + len + 1, padded).
constexpr size_t invoke_overhead = 4 + 8 + 12 + 4 + 4 + 8 + 1;

const SizeCase sizes[] = {
	{"FitsEverywhere", UBUS_MAX_MSGLEN - invoke_overhead - 64, 0},
	{"TooLargeOncePassedOn", UBUS_MAX_MSGLEN - invoke_overhead, UBUS_STATUS_INVALID_ARGUMENT},
	{"TooLargeToSend", UBUS_MAX_MSGLEN - invoke_overhead + 4, UBUS_STATUS_INVALID_ARGUMENT},
};

class Size : public Bus, public testing::WithParamInterface<SizeCase> {};

TEST_P(Size, LimitIsHeldWithoutLosingTheConnection)
{
	const SizeCase &c = GetParam();
	blob_buf b = {};
	blob_buf_init(&b, 0);
	blobmsg_add_string(&b, "s", std::string(c.string_len, 'a').c_str());
	Replies r;
	uint32_t obj = id_of("test.obj");
	EXPECT_EQ(ubus_invoke(ctx_, obj, "echo", b.head, Replies::on_data, &r, 5000), c.rc);
	// A refused message must produce no reply at all; an accepted one must produce exactly one.
	EXPECT_EQ(r.lists.size(), c.rc == 0 ? 1u : 0u);
	if (!r.lists.empty()) {
		// The echo must have the size of what was sent, which shows that a message this large was
		// not cut short.
		EXPECT_EQ(from_hex(r.lists[0]).size(), blob_len(b.head));
	}
	blob_buf_free(&b);
	// A small call on the same connection must still succeed after the large one, whether that was
	// accepted or refused.
	EXPECT_EQ(ubus_invoke(ctx_, obj, "empty", nullptr, nullptr, nullptr, 5000), 0);
}

INSTANTIATE_TEST_SUITE_P(Limit, Size, testing::ValuesIn(sizes),
			 [](const testing::TestParamInfo<SizeCase> &i) { return i.param.name; });

// Threads with a connection each, all at once: every reply goes to the
// thread that asked, and a slow request does not hold up the others.
TEST_F(Bus, ThreadsWithTheirOwnConnectionsDoNotMix)
{
	constexpr int thread_count = 4;
	constexpr int rounds = 50;
	// Worker threads only count problems here; the counts are checked on the main thread after the
	// joins.
	std::atomic<int> wrong{0}, failed{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < thread_count; t++) {
		threads.emplace_back([&, t] {
			// A context is used by one thread only, so each worker opens its own and frees it
			// before it ends.
			ubus_context *ctx = ubus_connect(broker_.socket().c_str());
			uint32_t obj = 0;
			if (!ctx || ubus_lookup_id(ctx, "test.obj", &obj) != 0) {
				failed++;
				ubus_free(ctx);
				return;
			}
			blob_buf b = {};
			for (int i = 0; i < rounds; i++) {
				// Starts the message afresh in the same buffer each round, which is why one
				// blob_buf_free after the loop is enough.
				blob_buf_init(&b, 0);
				blobmsg_add_u32(&b, "t", uint32_t(t));
				blobmsg_add_u32(&b, "i", uint32_t(i));
				// Thread 0 makes a slow call in rounds 0, 10, 20, 30 and 40, each held for 20 ms
				// by the server while the other threads keep asking.
				if (t == 0 && i % 10 == 0)
					blobmsg_add_u32(&b, "ms", 20);
				Replies r;
				const char *method = t == 0 && i % 10 == 0 ? "defer" : "echo";
				if (ubus_invoke(ctx, obj, method, b.head, Replies::on_data, &r, 5000) != 0)
					failed++;
				// An echo must match the arguments, and these hold the thread and round numbers,
				// so a reply meant for another thread would show. The deferred method answers with
				// its own text, so an empty want means that only the number of replies is checked.
				std::string want = method[0] == 'e' ? to_hex(blob_data(b.head), blob_len(b.head))
								   : "";
				if (r.lists.size() != 1 || (!want.empty() && r.lists[0] != want))
					wrong++;
			}
			blob_buf_free(&b);
			ubus_free(ctx);
		});
	}
	for (auto &th : threads)
		th.join();
	EXPECT_EQ(failed.load(), 0);
	EXPECT_EQ(wrong.load(), 0);
}

// An object served from this process by a loop on another thread.
int local_echo(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *msg)
{
	ubus_send_reply(ctx, req, msg);
	return 0;
}

const ubus_method local_methods[] = {UBUS_METHOD_NOARG("echo", local_echo)};
ubus_object_type local_type = UBUS_OBJECT_TYPE("local", local_methods);

TEST_F(Bus, ObjectServedByALoopOnAnotherThread)
{
	ubus_context *server = ubus_connect(broker_.socket().c_str());
	ASSERT_NE(server, nullptr);
	ubus_object obj = {};
	obj.name = "local.obj";
	obj.type = &local_type;
	obj.methods = local_methods;
	obj.n_methods = 1;
	// Registration waits for the broker's answer on this connection, so it is done before the loop
	// thread starts to read from it.
	ASSERT_EQ(ubus_add_object(server, &obj), 0);
	ubus_add_uloop(server);
	std::thread loop([] { uloop_run(); });

	blob_buf b = {};
	blob_buf_init(&b, 0);
	blobmsg_add_string(&b, "k", "v");
	Replies r;
	// The call blocks this thread on ctx_ while the loop thread answers on the other connection;
	// with a single thread nobody would serve it.
	EXPECT_EQ(ubus_invoke(ctx_, id_of("local.obj"), "echo", b.head, Replies::on_data, &r, 5000), 0);
	EXPECT_EQ(r.lists, std::vector<std::string>{to_hex(blob_data(b.head), blob_len(b.head))});

	// The loop is stopped and its thread joined before the object is removed, so that server is
	// never used by two threads at once.
	uloop_end();
	loop.join();
	EXPECT_EQ(ubus_remove_object(server, &obj), 0);
	// Removal also resets the id in the object itself, not only the broker's entry.
	EXPECT_EQ(obj.id, 0u);
	uint32_t id = 0;
	EXPECT_EQ(ubus_lookup_id(ctx_, "local.obj", &id), UBUS_STATUS_NOT_FOUND);
	ubus_free(server);
	blob_buf_free(&b);
}

TEST_F(Bus, OwnerGoneTakesItsObjectsAlong)
{
	// SIGKILL leaves the server no chance to unregister anything, so the broker has to clean up on
	// its own.
	test_->kill_now(SIGKILL);
	test_->wait();
	// The broker sees the hang-up in its own time; ask until it has.
	int rc = 0;
	// Gives up after 1000 tries with 2 ms between them, about two seconds. The wildcard covers
	// both shared objects, so NOT_FOUND comes only when neither is left.
	for (int i = 0; i < 1000 && rc != UBUS_STATUS_NOT_FOUND; i++) {
		uint32_t id;
		rc = ubus_lookup_id(ctx_, "test.shared*", &id);
		if (rc != UBUS_STATUS_NOT_FOUND)
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	EXPECT_EQ(rc, UBUS_STATUS_NOT_FOUND);
	// The other server's object must survive; only those of the dead owner go.
	EXPECT_NE(id_of("dralod.devinfo"), 0u);
}

TEST_F(Bus, ServerStopsWhenTheBrokerGoes)
{
	broker_.child().kill_now(SIGTERM);
	for (auto *server : {srv_.get(), test_.get()}) {
		// The exit status must be 0: losing the broker is an orderly end for the server, not a
		// crash or an error.
		int status = server->wait();
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
	}
	uint32_t id = 0;
	// With the connection gone the lookup must say so, and not report NOT_FOUND as if the broker
	// had answered.
	EXPECT_EQ(ubus_lookup_id(ctx_, "dralod.devinfo", &id), UBUS_STATUS_CONNECTION_FAILED);
}

TEST(BrokerLimits, BadHeaderEndsOnlyThatConnection)
{
	BrokerProcess broker;
	// The first length is too small to cover the 4-byte header it counts, and the second is one
	// byte above the limit. Each is tried on a fresh connection because the broker hangs up on it.
	for (uint32_t len : {2u, uint32_t(UBUS_MAX_MSGLEN) + 1}) {
		RawConn bad(broker.socket());
		// Takes the broker's greeting, 8 bytes of message header and 4 of empty payload, so that
		// closed_by_peer() does not meet it as unread data.
		bad.read(12);
		Bytes b = frame(UBUS_MSG_PING, 1, 0, {});
		// Overwrites the payload length, which follows the 8-byte message header in big-endian
		// order: 1 MiB plus 1 becomes 00 10 00 01.
		b[8] = uint8_t(len >> 24), b[9] = uint8_t(len >> 16), b[10] = uint8_t(len >> 8), b[11] = uint8_t(len);
		bad.send(b);
		EXPECT_TRUE(bad.closed_by_peer()) << len;
	}
	// The largest message is taken and answered.
	RawConn good(broker.socket());
	good.read(12);
	// The outer length and the attribute header take 4 bytes each, so 8 bytes less of data makes
	// the payload exactly the maximum.
	Bytes big = frame(UBUS_MSG_PING, 7, 0, attr_raw(UBUS_ATTR_DATA, Bytes(UBUS_MAX_MSGLEN - 8, 0x5a)));
	good.send(big);
	Bytes echo = good.read(big.size());
	ASSERT_EQ(echo.size(), big.size());
	EXPECT_EQ(echo[1], UBUS_MSG_DATA);
	// Byte 1 is the type, which changes from PING to DATA, so the comparison starts at byte 4,
	// where the peer id and the payload follow.
	EXPECT_TRUE(std::equal(echo.begin() + 4, echo.end(), big.begin() + 4));
}

} // namespace

#include "c_object.h"

namespace {

TEST_F(Bus, ObjectDeclaredInCIsListedWithItsPolicyAndServed)
{
	ubus_context *server = ubus_connect(broker_.socket().c_str());
	ASSERT_NE(server, nullptr);
	// Added and looked up while no loop is running, for the same reason as in the test with the
	// local object: one thread at a time on this connection.
	ASSERT_EQ(ubus_add_object(server, &c_object), 0);
	std::vector<Found> found;
	ASSERT_EQ(ubus_lookup(ctx_, "c.obj", collect, &found), 0);
	ASSERT_EQ(found.size(), 1u);
	// The mask keeps only the second policy row in the signature.
	EXPECT_EQ(found[0].signature, "get(idx:5,name:3)masked(name:3)plain()");

	ubus_add_uloop(server);
	std::thread loop([] { uloop_run(); });
	Replies r;
	EXPECT_EQ(ubus_invoke(ctx_, found[0].id, "plain", nullptr, Replies::on_data, &r, 5000), 0);
	uloop_end();
	loop.join();
	EXPECT_EQ(r.lists, std::vector<std::string>{
				   "8300000e 00046672 6f6d0000 63000000 85000010 00036c65 6e000000 00000000"});
	ubus_free(server);
}

} // namespace
