// A broker that floods the invoke with data messages: a list with a fixed
// room stops growing once full, and past the byte cap (data messages and
// the entries kept, together) the request fails instead of reporting what
// it kept as the whole list.
#include "hostile_broker.h"

#include "support/capture.h"

extern "C" {
#include <libubox/blobmsg.h>
}

#include <gtest/gtest.h>

#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace hostile;

size_t length(const pelorix_list_head *head)
{
	size_t n = 0;
	for (const pelorix_list_head *p = head->next; p != head; p = p->next)
		n++;
	return n;
}

struct Flood {
	const char *what;
	uint32_t object;
	pelorix_data_handler handler;
	int (*release)(pelorix_list_head *);
	int entries;            // per message
	bool bare;              // empty tables
	size_t messages;        // 0: just past the byte cap
	uint32_t status;
	size_t kept_min, kept_max;
};

// The most blacklist entries the byte cap leaves room for.
constexpr size_t blacklist_room = PELORIX_UBUS_REPLY_BYTES_MAX / sizeof(BlacklistEntry);

TEST(FloodingBroker, ListsStopAtTheirRoomAndRequestsAtTheByteCap)
{
	const Flood floods[] = {
		{"neighbours, repeated below the cap", PELORIX_OBJ_NEIGHBOURINFO,
		 receive_neighbourinfo_message, del_all_neighbourinfo_list, PELORIX_NEIGHBOUR_MAX, false,
		 100, 0, PELORIX_NEIGHBOUR_MAX, PELORIX_NEIGHBOUR_MAX},
		{"neighbours past the cap", PELORIX_OBJ_NEIGHBOURINFO, receive_neighbourinfo_message,
		 del_all_neighbourinfo_list, PELORIX_NEIGHBOUR_MAX, false, 0, 1, PELORIX_NEIGHBOUR_MAX,
		 PELORIX_NEIGHBOUR_MAX},
		{"blacklist, repeated below the cap", PELORIX_OBJ_BLACKLIST, receive_blacklist_message,
		 del_all_blacklist_list, PELORIX_BLACKLIST_MAX, false, 3, 0, 3 * PELORIX_BLACKLIST_MAX,
		 3 * PELORIX_BLACKLIST_MAX},
		{"blacklist past the cap", PELORIX_OBJ_BLACKLIST, receive_blacklist_message,
		 del_all_blacklist_list, PELORIX_BLACKLIST_MAX, false, 0, 1, 0, blacklist_room},
		// 240 KB on the wire, 30000 entries kept: the entries pass the cap.
		{"blacklist of empty tables", PELORIX_OBJ_BLACKLIST, receive_blacklist_message,
		 del_all_blacklist_list, 1000, true, 30, 1, 0, blacklist_room},
	};
	for (const Flood &f : floods) {
		SCOPED_TRACE(f.what);
		const std::string object = get_vorna_string(f.object);
		const Bytes list = list_reply(object, f.entries, f.bare);
		const Bytes message = data(list);
		size_t messages = f.messages ? f.messages : PELORIX_UBUS_REPLY_BYTES_MAX / list.size() + 1;
		ScriptedPeer peer;
		peer.send(hello());
		peer.expect(lookup_request(object));
		peer.send(lookup_answer(object));
		peer.expect(invoke_request("list"));
		for (size_t i = 0; i < messages; i++)
			peer.send(message);
		peer.send(status(invoke_seq, 0));
		peer.start();

		UbusRequest req = {};
		req.obj_name = object.c_str();
		req.method = "list";
		req.handler = f.handler;
		pelorix_list_head head;
		pelorix_list_init(&head);
		uint32_t status = 0;
		sim::Output o = sim::capture(
			[&] { status = start_ubus_cmd(peer.socket().c_str(), &req, &head); });
		EXPECT_EQ(status, f.status);
		EXPECT_EQ(o.out, f.status ? object + "\nreply too long\n" : "");
		EXPECT_GE(length(&head), f.kept_min);
		EXPECT_LE(length(&head), f.kept_max);
		f.release(&head);
		// Past the cap the client leaves, so the rest of the flood finds no reader.
		peer.finish();
	}
}

// What a request in a child process returned, and how far its memory grew.
struct Flooded {
	uint32_t status;
	bool told;      // the "reply too long" lines, and nothing else
	long grew_kb;
};

long max_rss_kb()
{
	rusage ru = {};
	::getrusage(RUSAGE_SELF, &ru);
	return ru.ru_maxrss;
}

// Bytes the allocator has handed out and not had back, where the C library
// tells (glibc); 0 elsewhere.
long heap_in_use()
{
#ifdef __GLIBC__
	return long(::mallinfo2().uordblks);
#else
	return 0;
#endif
}

// The child is forked before the peer's thread starts, so it copies no lock
// another thread holds (a sanitizer's allocator's, say); its connect waits
// in the listen backlog meanwhile.
Flooded read_devinfo_in_child(ScriptedPeer &peer)
{
	int ends[2];
	if (::pipe(ends) != 0)
		return {};
	pid_t pid = ::fork();
	if (pid == 0) {
		long before = max_rss_kb();
		Outcome o = read_devinfo(peer.socket().c_str());
		Flooded f = {o.status, o.out == "dralod.devinfo\nreply too long\n", max_rss_kb() - before};
		ssize_t n = ::write(ends[1], &f, sizeof f);
		::_exit(n == sizeof f ? 0 : 1);
	}
	::close(ends[1]);
	peer.start();
	Flooded f = {};
	ssize_t n = ::read(ends[0], &f, sizeof f);
	::close(ends[0]);
	::waitpid(pid, nullptr, 0);
	return n == sizeof f ? f : Flooded{};
}

// Messages that answer nothing of the request's, each with a 64 KiB
// payload, 400 of them (25 MiB) while the answer is pending: whatever the
// type, they count against the request's byte cap and are not queued, so
// the request fails at the cap and the host's memory hardly grows.
TEST(FloodingBroker, MessagesNotForTheRequestCountAgainstTheCap)
{
#ifdef PELORIX_UBUS_SYSTEM
	GTEST_SKIP() << "the system libubus queues what comes during a request itself, out of the cap's sight";
#endif
	constexpr size_t payload = 64 * 1024;
	constexpr int messages = 400;
	constexpr long grown_max_kb = 8 * 1024;
	const Bytes filler(payload, 0);
	const Bytes invoke_attrs = cat({attr_u32(UBUS_ATTR_OBJID, 0x3000), attr_string(UBUS_ATTR_METHOD, "poke"),
					attr_raw(UBUS_ATTR_DATA, filler)});
	struct Kind {
		const char *what;
		Bytes message;
	} kinds[] = {
		{"INVOKE", frame(UBUS_MSG_INVOKE, 7, client_id, invoke_attrs)},
		{"NOTIFY", frame(UBUS_MSG_NOTIFY, 8, client_id, invoke_attrs)},
		{"unknown type", frame(0x7e, 9, 0x1234, attr_raw(UBUS_ATTR_DATA, filler))},
		{"DATA of another request", frame(UBUS_MSG_DATA, invoke_seq + 5, object_id,
						  cat({attr_u32(UBUS_ATTR_OBJID, object_id), attr_raw(UBUS_ATTR_DATA, filler)}))},
	};
	for (const Kind &k : kinds) {
		SCOPED_TRACE(k.what);
		ScriptedPeer peer;
		peer.send(hello());
		peer.expect(lookup_request("dralod.devinfo"));
		peer.send(lookup_answer("dralod.devinfo"));
		peer.expect(invoke_request("get"));
		for (int i = 0; i < messages; i++)
			peer.send(k.message);
		peer.send(status(invoke_seq, 0));
		Flooded f = read_devinfo_in_child(peer);
		EXPECT_EQ(f.status, 1u);
		EXPECT_TRUE(f.told);
		EXPECT_LT(f.grew_kb, grown_max_kb);
		// The client leaves at the cap, so the rest of the flood finds no reader.
		peer.finish();
	}
}

// Messages for objects of the client's own (INVOKE, NOTIFY) that come
// during a request, well under the cap: the request is answered, and none
// of them is kept once it ends (the system libubus queues them while the
// request waits and the runner frees them after it).
TEST(FloodingBroker, MessagesForOurObjectsDuringARequestAreNotKept)
{
	constexpr size_t payload = 16 * 1024;
	constexpr int each = 8;
	// What a client may keep for its next request (the built-in one keeps
	// its thread's buffers), well below the 256 KiB the messages take.
	constexpr long kept_max = 128 * 1024;
	const Bytes attrs = cat({attr_u32(UBUS_ATTR_OBJID, 0x3000), attr_string(UBUS_ATTR_METHOD, "poke"),
				 attr_raw(UBUS_ATTR_DATA, Bytes(payload, 0))});
	ScriptedPeer peer;
	peer.send(hello());
	peer.expect(lookup_request("dralod.devinfo"));
	peer.send(lookup_answer("dralod.devinfo"));
	peer.expect(invoke_request("get"));
	for (int i = 0; i < each; i++) {
		peer.send(frame(UBUS_MSG_INVOKE, uint16_t(7 + i), client_id, attrs));
		peer.send(frame(UBUS_MSG_NOTIFY, uint16_t(17 + i), client_id, attrs));
	}
	peer.send(status(invoke_seq, 0));
	int ends[2];
	ASSERT_EQ(::pipe(ends), 0);
	pid_t pid = ::fork();
	if (pid == 0) {
		long kept = heap_in_use();
		Outcome o = read_devinfo(peer.socket().c_str());
		kept = heap_in_use() - kept;
		bool ok = o.status == 0 && o.out.empty() && kept < kept_max;
		::_exit(::write(ends[1], &kept, sizeof kept) == sizeof kept && ok ? 0 : 1);
	}
	::close(ends[1]);
	peer.start();
	long kept = -1;
	EXPECT_EQ(::read(ends[0], &kept, sizeof kept), ssize_t(sizeof kept));
	::close(ends[0]);
	int wstatus = 0;
	::waitpid(pid, &wstatus, 0);
	EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << "bytes kept: " << kept;
	peer.finish();
}

// A record reply in as many 60 KB data messages as the cap takes passes;
// one message more fails the request.
TEST(FloodingBroker, RepliesJustUnderAndJustOverTheCap)
{
	blob_buf b = {};
	blob_buf_init(&b, 0);
	void *table = blobmsg_open_table(&b, "dralod.devinfo");
	blobmsg_add_string(&b, "sn", std::string(60000, 's').c_str());
	blobmsg_close_table(&b, table);
	const auto *p = static_cast<const uint8_t *>(blob_data(b.head));
	const Bytes reply(p, p + blob_len(b.head));
	blob_buf_free(&b);
	// What the cap counts of each: the data attribute, header and payload.
	const size_t counted = reply.size() + 4;
	const size_t fit = PELORIX_UBUS_REPLY_BYTES_MAX / counted;
	struct Case {
		const char *what;
		size_t messages;
		uint32_t status;
	} cases[] = {{"just under", fit, 0}, {"just over", fit + 1, 1}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		ScriptedPeer peer;
		peer.send(hello());
		peer.expect(lookup_request("dralod.devinfo"));
		peer.send(lookup_answer("dralod.devinfo"));
		peer.expect(invoke_request("get"));
		for (size_t i = 0; i < c.messages; i++)
			peer.send(data(reply));
		peer.send(status(invoke_seq, 0));
		peer.start();
		Outcome o = read_devinfo(peer.socket().c_str());
		EXPECT_EQ(o.status, c.status);
		EXPECT_EQ(o.out, c.status ? "dralod.devinfo\nreply too long\n" : "");
		peer.finish();
	}
}

} // namespace
