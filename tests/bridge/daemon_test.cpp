// Records and lists filled from the simulated daemon's real replies.
#include "pelorix.h"

#include "bridge/requests.h"

#include "support/capture.h"
#include "support/sim.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

extern "C" {
#include <libubox/blobmsg.h>
}

#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Frees a whole parsed tree. The helpers below hand out pointers into that tree, which are good
// only while its Json lives.
struct JsonFree {
	void operator()(cJSON *j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonFree>;

// The daemon's current state, parsed.
Json daemon_state()
{
	// This is a snapshot: later changes to the simulated daemon do not show in it.
	Json j(cJSON_Parse(sim::state().c_str()));
	if (!j)
		throw std::runtime_error("daemon state is not JSON");
	return j;
}

// Throws when the name is missing, so a misspelt field fails the test and is not compared with
// some default. The result still belongs to obj.
const cJSON *member(const cJSON *obj, const char *name)
{
	const cJSON *m = cJSON_GetObjectItemCaseSensitive(obj, name);
	if (!m)
		throw std::runtime_error(std::string("state has no ") + name);
	return m;
}

std::string text(const cJSON *obj, const char *name)
{
	const cJSON *m = member(obj, name);
	if (!cJSON_IsString(m))
		throw std::runtime_error(std::string(name) + " is not a text");
	return m->valuestring;
}

// JSON numbers are held as doubles; the cast expects a value that fits a signed 32-bit integer.
int32_t number(const cJSON *obj, const char *name)
{
	const cJSON *m = member(obj, name);
	if (!cJSON_IsNumber(m))
		throw std::runtime_error(std::string(name) + " is not a number");
	return static_cast<int32_t>(m->valuedouble);
}

// The field name serves twice, as the member of the record and, turned into text, as the key in
// the daemon's state, so the two must be spelt alike.
#define EXPECT_TEXT(rec, json, field) EXPECT_EQ(std::string((rec).field), text(json, #field)) << #field
#define EXPECT_NUMBER(rec, json, field) EXPECT_EQ((rec).field, number(json, #field)) << #field

// Sends one request and has the handler fill dest. The reply has been handled by the time this
// returns, so callers check dest straight away. A request without arguments leaves msg null.
template <typename Dest>
uint32_t request(const char *object, const char *method, pelorix_data_handler handler, Dest *dest,
		 blob_attr *msg = nullptr)
{
	UbusRequest req = {};
	req.obj_name = object;
	req.method = method;
	req.msg = msg;
	req.handler = handler;
	return start_ubus_cmd(nullptr, &req, dest);
}

// The list is a ring through its head, which is no entry itself: the walk ends on coming back to
// it, and an empty list gives an empty vector. The entries still belong to the list and go when it
// is freed.
template <typename Entry> std::vector<Entry *> entries(pelorix_list_head &head)
{
	std::vector<Entry *> v;
	for (pelorix_list_head *p = head.next; p != &head; p = p->next)
		v.push_back(pelorix_list_entry(p, Entry));
	return v;
}

// A list head that frees its entries at the end of the test.
template <int (*Free)(pelorix_list_head *)> struct List {
	// An empty head points at itself, and entries link back to its address. A copy would still be
	// linked to the old head, hence the deleted copy constructor.
	pelorix_list_head head = PELORIX_LIST_HEAD_INIT(head);
	List() = default;
	List(const List &) = delete;
	// Also runs when a test has already emptied the list itself, so Free has to accept an empty
	// list.
	~List() { Free(&head); }
};

class Daemon : public ::testing::Test {
protected:
	void SetUp() override { sim::reset(); }
};

// The daemon's state table a read of object.method answers from: the
// object's, or its member named after the method (the management object's).
const cJSON *state_table(const cJSON *state, const char *object, const char *method)
{
	const cJSON *table = member(state, object);
	const cJSON *part = cJSON_GetObjectItemCaseSensitive(table, method);
	// A missing member gives null, which cJSON_IsObject answers with false, so plain objects fall
	// back to their own table. So does a member that is an array, such as devcfg.
	return cJSON_IsObject(part) ? part : table;
}

// Each field a reply's table copies into the record (or list entry) holds
// the daemon's value of the row the table names.
void expect_copied(const ReplyShape &reply, const void *record, const cJSON *table)
{
	for (const FieldRule &rule : reply.copy) {
		const char *name = reply.policy[rule.row].name;
		const char *at = static_cast<const char *>(record) + rule.offset;
		if (rule.width) {
			EXPECT_EQ(std::string(at, strnlen(at, rule.width)), text(table, name)) << name;
		} else {
			int32_t n;
			memcpy(&n, at, sizeof n);
			EXPECT_EQ(n, number(table, name)) << name;
		}
	}
}

// The reply table of a record or list entry, by the record's name.
const ReplyShape &reply_of(const char *record)
{
	for (const RequestShape &r : request_shapes)
		if (r.reply && std::strcmp(r.reply->record, record) == 0)
			return *r.reply;
	throw std::runtime_error(std::string("no reply table fills ") + record);
}

bool read_as_record(const RequestShape &r)
{
	// Lists and the device type have tests of their own.
	return r.reply && r.reply->envelope == Envelope::object_table;
}

// Every read of one record, from every object it may be read from: each
// field of the record holds the daemon's value of the row its table names.
TEST_F(Daemon, EveryRecordReadHoldsTheDaemonsFieldsByName)
{
	Json s = daemon_state();
	size_t records = 0, expected = 0;
	for (const RequestShape &r : request_shapes)
		expected += read_as_record(r) ? r.objects.size() : 0;
	for (const RequestShape &r : request_shapes) {
		if (!read_as_record(r))
			continue;
		auto handler = reinterpret_cast<pelorix_data_handler>(dlsym(RTLD_DEFAULT, r.reply->handler));
		ASSERT_NE(handler, nullptr) << r.reply->handler;
		for (const ObjectRow &object : r.objects) {
			SCOPED_TRACE(std::string(r.name) + " " + object.name);
			std::vector<char> record(r.reply->size, 0);
			ASSERT_EQ(request(object.name, r.method, handler, record.data()), 0u);
			expect_copied(*r.reply, record.data(), state_table(s.get(), object.name, r.method));
			records++;
		}
	}
	EXPECT_EQ(records, expected);
	EXPECT_GT(records, 0u);
}

TEST_F(Daemon, DevTypeForOneDevice)
{
	Json s = daemon_state();
	// The third configured device, so an answer that took the first entry whatever the MAC would
	// be noticed if their values differ.
	const cJSON *dev = cJSON_GetArrayItem(member(member(s.get(), "dralod.vorna.mf"), "devcfg"), 2);
	ASSERT_NE(dev, nullptr);
	const std::string mac = text(dev, "mac");

	blob_buf *buf = get_vorna_buf();
	// The buffer is used again from message to message; starting it afresh drops the fields of the
	// one before.
	blob_buf_init(buf, 0);
	blobmsg_add_string(buf, "mac", mac.c_str());
	DevTypeReply r = {};
	ASSERT_EQ(request("dralod.vorna.mf", "devcfg", receive_devtype_message, &r, buf->head), 0u);
	EXPECT_NUMBER(r, dev, protocol);
	EXPECT_NUMBER(r, dev, os_type);
	EXPECT_NUMBER(r, dev, devtype);
	// Exactly one request, carrying the MAC as its only field.
	EXPECT_EQ(sim::requests("dralod.vorna.mf", "devcfg"),
		  (std::vector<sim::Request>{{"dralod.vorna.mf", "devcfg", {{"mac", "STRING", mac}}}}));
}

TEST_F(Daemon, AttachedDevicesInReplyOrder)
{
	List<del_all_laninfo_list> list;
	ASSERT_EQ(request("dralod.laninfo", "list", receive_laninfo_message, &list.head), 0u);
	Json s = daemon_state();
	const cJSON *devices = member(s.get(), "dralod.laninfo");
	auto v = entries<LanInfoEntry>(list.head);
	ASSERT_EQ(v.size(), static_cast<size_t>(cJSON_GetArraySize(devices)));
	for (size_t i = 0; i < v.size(); i++) {
		SCOPED_TRACE(i);
		const cJSON *d = cJSON_GetArrayItem(devices, static_cast<int>(i));
		expect_copied(reply_of("LanInfoEntry"), v[i], d);
	}
	EXPECT_EQ(del_all_laninfo_list(&list.head), 0);
	EXPECT_TRUE(pelorix_list_empty(&list.head));
}

TEST_F(Daemon, BlacklistAndNeighbours)
{
	Json s = daemon_state();
	List<del_all_blacklist_list> blocked;
	ASSERT_EQ(request("dralod.wifi.blacklist", "list", receive_blacklist_message, &blocked.head), 0u);
	const cJSON *bl = member(s.get(), "dralod.wifi.blacklist");
	auto b = entries<BlacklistEntry>(blocked.head);
	ASSERT_EQ(b.size(), static_cast<size_t>(cJSON_GetArraySize(bl)));
	for (size_t i = 0; i < b.size(); i++) {
		SCOPED_TRACE(i);
		expect_copied(reply_of("BlacklistEntry"), b[i], cJSON_GetArrayItem(bl, static_cast<int>(i)));
	}

	List<del_all_neighbourinfo_list> near;
	ASSERT_EQ(request("dralod.neighbourinfo", "get", receive_neighbourinfo_message, &near.head), 0u);
	const cJSON *nb = member(s.get(), "dralod.neighbourinfo");
	auto n = entries<NeighbourEntry>(near.head);
	ASSERT_EQ(n.size(), static_cast<size_t>(cJSON_GetArraySize(nb)));
	for (size_t i = 0; i < n.size(); i++) {
		SCOPED_TRACE(i);
		expect_copied(reply_of("NeighbourEntry"), n[i], cJSON_GetArrayItem(nb, static_cast<int>(i)));
		EXPECT_STREQ(n[i]->reserved, "");
	}
}

TEST_F(Daemon, FortyNeighboursGiveThirty)
{
	Json s = daemon_state();
	cJSON *nb = cJSON_CreateArray();
	// Each entry has just a name and a channel. The channel runs 1 to 13 and starts over, so entry
	// 12 has 13 and entry 13 has 1 again.
	for (int i = 0; i < 40; i++) {
		cJSON *ap = cJSON_CreateObject();
		cJSON_AddStringToObject(ap, "ssid", ("ap-" + std::to_string(i)).c_str());
		cJSON_AddNumberToObject(ap, "channel", i % 13 + 1);
		cJSON_AddItemToArray(nb, ap);
	}
	// The state takes ownership of the new array and frees the old one, so nb must not be deleted
	// here.
	cJSON_ReplaceItemInObjectCaseSensitive(s.get(), "dralod.neighbourinfo", nb);
	// cJSON allocated the printed text, so it goes back through cJSON_free.
	std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(s.get()), cJSON_free);
	sim::set_state(text.get());

	List<del_all_neighbourinfo_list> near;
	ASSERT_EQ(request("dralod.neighbourinfo", "get", receive_neighbourinfo_message, &near.head), 0u);
	auto n = entries<NeighbourEntry>(near.head);
	// The first entries are kept in reply order and the rest are dropped without an error: the
	// request still returns 0.
	ASSERT_EQ(n.size(), static_cast<size_t>(PELORIX_NEIGHBOUR_MAX));
	for (int i = 0; i < PELORIX_NEIGHBOUR_MAX; i++) {
		EXPECT_EQ(n[i]->ssid, "ap-" + std::to_string(i));
		EXPECT_EQ(n[i]->channel, i % 13 + 1);
	}
}

// Broken replies leave every field within its width, with defaults where a
// field is unusable.
TEST_F(Daemon, MissingAndMistypedFieldsTakeDefaults)
{
	sim::fault({.object = "dralod.devinfo", .kind = sim::FaultKind::Missing, .fields = {"sn", "model"}});
	DevInfoReply d = {};
	// Filled with a pattern so that a field the handler merely skipped would show 0x55; the empty
	// texts below must have been written.
	std::memset(&d, 0x55, sizeof(d));
	ASSERT_EQ(request("dralod.devinfo", "get", receive_devinfo_message, &d), 0u);
	Json s = daemon_state();
	EXPECT_STREQ(d.sn, "");
	EXPECT_STREQ(d.model, "");
	// A field that was not removed still arrives, so one gap does not spoil the rest of the
	// record.
	EXPECT_TEXT(d, member(s.get(), "dralod.devinfo"), vendor);

	sim::fault({.object = "dralod.waninfo", .kind = sim::FaultKind::WrongType});
	WanInfoReply w;
	std::memset(&w, 0x55, sizeof(w));
	ASSERT_EQ(request("dralod.waninfo", "get", receive_waninfo_message, &w), 0u);
	WanInfoReply zero = {};
	// Compares every byte, padding included, so the handler has to clear the whole record and not
	// just its fields.
	EXPECT_EQ(std::memcmp(&w, &zero, sizeof(w)), 0);

	sim::fault({.object = "dralod.wifi.1", .kind = sim::FaultKind::Missing});
	WifiReply r = {};
	ASSERT_EQ(request("dralod.wifi.1", "get", receive_wifi_message, &r), 0u);
	// Not every default is zero: a missing channel, currentchannel or bandwidth reads as 1.
	EXPECT_EQ(r.channel, 1);
	EXPECT_EQ(r.currentchannel, 1);
	EXPECT_EQ(r.bandwidth, 1);
	EXPECT_STREQ(r.mode, "");

	sim::fault({.object = "dralod.vorna.mf", .method = "devcfg", .kind = sim::FaultKind::Missing});
	DevTypeReply t = {};
	blob_buf *buf = get_vorna_buf();
	blob_buf_init(buf, 0);
	blobmsg_add_string(buf, "mac", "5E:11:A0:3B:7C:01");
	ASSERT_EQ(request("dralod.vorna.mf", "devcfg", receive_devtype_message, &t, buf->head), 0u);
	// The device type has defaults of its own: 0, 2 and 7.
	EXPECT_EQ(t.protocol, 0);
	EXPECT_EQ(t.os_type, 2);
	EXPECT_EQ(t.devtype, 7);
}

TEST_F(Daemon, OverlongTextsAreCut)
{
	sim::fault({.object = "dralod.devinfo", .kind = sim::FaultKind::LongText, .length = 5000});
	// The bytes behind the record keep their pattern unless a text runs past the end of it.
	struct {
		DevInfoReply r;
		char after[64];
	} g;
	std::memset(&g, 0x55, sizeof(g));
	ASSERT_EQ(request("dralod.devinfo", "get", receive_devinfo_message, &g.r), 0u);
	Json s = daemon_state();
	const cJSON *d = member(s.get(), "dralod.devinfo");
	// Builds the expected text: the daemon's value padded with x to 5000 characters, then cut to
	// one less than the field's width for the terminator. A field of 8 bytes keeps 7 characters.
	auto cut = [&](const char *name, size_t width) {
		std::string full = text(d, name);
		full.append(5000 - full.size(), 'x');
		return full.substr(0, width - 1);
	};
	EXPECT_EQ(std::string(g.r.mac), cut("mac", 32));
	EXPECT_EQ(std::string(g.r.model), cut("model", 8));
	EXPECT_EQ(std::string(g.r.workmode), cut("workmode", 8));
	for (char c : g.after)
		ASSERT_EQ(c, 0x55);

	sim::fault({.object = "dralod.laninfo", .kind = sim::FaultKind::LongText, .fields = {"hostname"},
		    .length = 1000});
	List<del_all_laninfo_list> list;
	ASSERT_EQ(request("dralod.laninfo", "list", receive_laninfo_message, &list.head), 0u);
	auto v = entries<LanInfoEntry>(list.head);
	ASSERT_FALSE(v.empty());
	// The text fills the field exactly up to its terminator, in every entry of the list.
	for (LanInfoEntry *e : v)
		EXPECT_EQ(std::strlen(e->hostname), sizeof(e->hostname) - 1);
}

TEST_F(Daemon, ExtraFieldsAndOversizedRepliesChangeNothing)
{
	// The undisturbed reply is the yardstick. All records start zeroed, so they can be compared as
	// raw bytes.
	WifiReply plain = {};
	ASSERT_EQ(request("dralod.wifi.2", "get", receive_wifi_message, &plain), 0u);
	for (sim::FaultKind kind : {sim::FaultKind::Extra, sim::FaultKind::Oversize}) {
		sim::fault({.object = "dralod.wifi.2", .kind = kind});
		WifiReply r = {};
		ASSERT_EQ(request("dralod.wifi.2", "get", receive_wifi_message, &r), 0u);
		EXPECT_EQ(std::memcmp(&r, &plain, sizeof(r)), 0);
	}
}

TEST_F(Daemon, ListWithNonTableElementIsEmpty)
{
	sim::fault({.object = "dralod.laninfo", .kind = sim::FaultKind::NonTable});
	List<del_all_laninfo_list> list;
	// The request itself succeeds; one bad element costs the whole list, not just its own entry.
	ASSERT_EQ(request("dralod.laninfo", "list", receive_laninfo_message, &list.head), 0u);
	EXPECT_TRUE(pelorix_list_empty(&list.head));
}

// Gives the payload of head as hex digits, two to a byte, without the header of head itself.
std::string hex_of(blob_attr *head)
{
	std::string hex;
	const auto *p = static_cast<const uint8_t *>(blob_data(head));
	for (unsigned i = 0; i < blob_len(head); i++) {
		char two[3];
		std::snprintf(two, sizeof(two), "%02x", p[i]);
		hex += two;
	}
	return hex;
}

TEST_F(Daemon, TableUnderAnotherNameGivesDefaults)
{
	// A buffer of its own, separate from the one used for requests, and freed here once hex_of has
	// turned its bytes into text.
	blob_buf b = {};
	blob_buf_init(&b, 0);
	// The field name sn is right but the table around it belongs to another object. The value must
	// not be picked up.
	void *t = blobmsg_open_table(&b, "dralod.waninfo");
	blobmsg_add_string(&b, "sn", "wrong table");
	blobmsg_close_table(&b, t);
	sim::fault({.object = "dralod.devinfo", .kind = sim::FaultKind::Raw, .hex = hex_of(b.head)});
	blob_buf_free(&b);

	DevInfoReply r;
	std::memset(&r, 0x55, sizeof(r));
	ASSERT_EQ(request("dralod.devinfo", "get", receive_devinfo_message, &r), 0u);
	DevInfoReply zero = {};
	EXPECT_EQ(std::memcmp(&r, &zero, sizeof(r)), 0);
}

TEST_F(Daemon, ReplyIsTakenWhateverTheStatusAndTheDelay)
{
	Json s = daemon_state();
	const std::string sn = text(member(s.get(), "dralod.devinfo"), "sn");
	// The daemon answers with a status other than 0 along with its data; the request still returns
	// 0 and the record is filled.
	sim::fault({.object = "dralod.devinfo", .kind = sim::FaultKind::Status, .status = 2});
	DevInfoReply r = {};
	EXPECT_EQ(request("dralod.devinfo", "get", receive_devinfo_message, &r), 0u);
	EXPECT_EQ(r.sn, sn);

	// The call waits for the late reply, so the record is complete when it returns.
	sim::fault({.object = "dralod.devinfo", .kind = sim::FaultKind::Delay, .ms = 300});
	DevInfoReply late = {};
	EXPECT_EQ(request("dralod.devinfo", "get", receive_devinfo_message, &late), 0u);
	EXPECT_EQ(late.sn, sn);
}

TEST_F(Daemon, ReplyWithoutDestinationIsIgnored)
{
	// Starts at 1 so that the check for 0 below proves the call was made.
	uint32_t status = 1;
	sim::Output o = sim::capture([&] {
		// The type has to be named because it cannot be deduced from nullptr.
		status = request<void>("dralod.devinfo", "get", receive_devinfo_message, nullptr);
	});
	EXPECT_EQ(status, 0u);
	// The whole output is compared, including the missing newline at the end. The handler reports
	// the null destination by printing and not through the status.
	EXPECT_EQ(o.out, "Router_ubus(809)-<receive_devinfo_message>\nget ubus id error");
}

TEST_F(Daemon, WriteIsSentTypedAndReadBack)
{
	blob_buf *buf = get_vorna_buf();
	blob_buf_init(buf, 0);
	blobmsg_add_string(buf, "pppoename", "new-user");
	blobmsg_add_string(buf, "pppoepwd", "new-pass");
	UbusRequest req = {};
	req.obj_name = get_vorna_string(PELORIX_OBJ_WANINFO);
	req.method = "set";
	req.msg = buf->head;
	ASSERT_EQ(start_ubus_cmd(nullptr, &req, nullptr), 0u);
	// The recorded request must hold just these fields, in the order they were added and with
	// their types.
	EXPECT_EQ(sim::requests("dralod.waninfo", "set"),
		  (std::vector<sim::Request>{{"dralod.waninfo", "set",
					      {{"pppoename", "STRING", "new-user"},
					       {"pppoepwd", "STRING", "new-pass"}}}}));

	char name[PELORIX_OBJ_NAME_SIZE];
	// Writes the name of one device's object, dralod.laninfo.2 here, into the caller's buffer,
	// which has to outlive the request.
	ASSERT_EQ(get_vorna_string_with_idx(PELORIX_OBJ_LANINFO_IDX, 2, name), 0);
	blob_buf_init(buf, 0);
	blobmsg_add_u32(buf, "internetaccess", 0);
	blobmsg_add_u32(buf, "usbandwidth", 256);
	req.obj_name = name;
	// Taken again after the fields were added, since a buffer that grows may move. The method is
	// still "set" from the first write.
	req.msg = buf->head;
	ASSERT_EQ(start_ubus_cmd(nullptr, &req, nullptr), 0u);
	// A field added with blobmsg_add_u32 arrives as INT32.
	EXPECT_EQ(sim::requests("dralod.laninfo.2", "set"),
		  (std::vector<sim::Request>{{"dralod.laninfo.2", "set",
					      {{"internetaccess", "INT32", "0"},
					       {"usbandwidth", "INT32", "256"}}}}));

	WanInfoReply w = {};
	ASSERT_EQ(request("dralod.waninfo", "get", receive_waninfo_message, &w), 0u);
	EXPECT_STREQ(w.pppoename, "new-user");
	EXPECT_STREQ(w.pppoepwd, "new-pass");
}

// Two host threads writing at the same time: every message reaches the
// daemon whole, with the fields its own thread put in.
TEST_F(Daemon, ConcurrentWritersKeepTheirMessages)
{
	// Being a constant, it can be used in the lambda without a capture.
	constexpr int rounds = 25;
	auto writer = [](std::string who, bool *ok) {
		*ok = true;
		for (int i = 0; i < rounds; i++) {
			// Both fields get the same value, so a message mixed from two writers shows up as two
			// different ones.
			std::string value = who + "-" + std::to_string(i);
			// Asked for on the writing thread in each round, and filled with no lock taken here;
			// the checks below fail if the two threads' fields ever meet in one message.
			blob_buf *buf = get_vorna_buf();
			blob_buf_init(buf, 0);
			blobmsg_add_string(buf, "pppoename", value.c_str());
			blobmsg_add_string(buf, "pppoepwd", value.c_str());
			UbusRequest req = {};
			req.obj_name = "dralod.waninfo";
			req.method = "set";
			req.msg = buf->head;
			*ok = *ok && start_ubus_cmd(nullptr, &req, nullptr) == 0;
		}
	};
	// One flag for each thread, read only after the joins. The writer names differ in length, so
	// the two threads' messages differ in size as well.
	bool ok_a = false, ok_b = false;
	std::thread a(writer, "alpha", &ok_a), b(writer, "a-much-longer-writer-name", &ok_b);
	a.join();
	b.join();
	EXPECT_TRUE(ok_a);
	EXPECT_TRUE(ok_b);

	std::vector<sim::Request> got = sim::requests("dralod.waninfo", "set");
	// No write may be lost or sent twice.
	ASSERT_EQ(got.size(), 2u * rounds);
	std::vector<std::string> seen;
	for (const sim::Request &r : got) {
		ASSERT_EQ(r.fields.size(), 2u) << r;
		EXPECT_EQ(r.fields[0].name, "pppoename");
		EXPECT_EQ(r.fields[1].name, "pppoepwd");
		EXPECT_EQ(r.fields[0].value, r.fields[1].value) << r;
		seen.push_back(r.fields[0].value);
	}
	// The threads interleave in any order, so both lists are sorted before they are compared. Text
	// order puts alpha-10 before alpha-2, which does no harm as both sides are sorted the same
	// way.
	std::sort(seen.begin(), seen.end());
	std::vector<std::string> want;
	for (int i = 0; i < rounds; i++) {
		want.push_back("alpha-" + std::to_string(i));
		want.push_back("a-much-longer-writer-name-" + std::to_string(i));
	}
	std::sort(want.begin(), want.end());
	EXPECT_EQ(seen, want);
}

// A request refused for its null method, made over and over beside eight
// readers: the refusal frees its connection, which with the system libubus
// frees the process-wide message buffer, so it must never run beside
// another thread's request. Every read is whole.
TEST_F(Daemon, RefusedRequestsBesideReadersLeaveEveryReadWhole)
{
	constexpr int readers = 8;
	constexpr int reads = 40;
	constexpr size_t sn_size = 32; // get_router_sn's least
	char want[sn_size] = {};
	ASSERT_EQ(get_router_sn(want), PELORIX_OK);
	ASSERT_STRNE(want, "");

	std::atomic<bool> done = false;
	std::thread refuser([&done] {
		UbusRequest req = {};
		req.obj_name = "dralod.devinfo";
		while (!done)
			start_ubus_cmd(nullptr, &req, nullptr);
	});
	std::vector<std::string> wrong[readers];
	std::vector<std::thread> threads;
	for (int t = 0; t < readers; t++)
		threads.emplace_back([&want, &bad = wrong[t]] {
			for (int i = 0; i < reads; i++) {
				char sn[sn_size] = {};
				pelorix_status status = get_router_sn(sn);
				if (status != PELORIX_OK || std::strcmp(sn, want) != 0)
					bad.push_back(std::to_string(status) + " '" + sn + "'");
			}
		});
	for (std::thread &t : threads)
		t.join();
	done = true;
	refuser.join();
	for (int t = 0; t < readers; t++)
		EXPECT_EQ(wrong[t], std::vector<std::string>{}) << "reader " << t;
}

} // namespace
