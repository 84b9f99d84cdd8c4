/*
 * Feeds built replies to the list handlers and checks the linked lists that come out. Each test
 * makes a Reply, delivers it to a handler with a list head, collects the entries in order and
 * frees them through the matching del_all function. Besides the fields, the tests pin what happens
 * to wrong types, overlong text, lists past their room, unusable arrays and heads never set up.
 * The last tests call the array lookup and the array walker directly, without a handler.
 */
#include "reply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace bridge_test;

namespace {

// The pointers still belong to the list, so they are good only until its del_all function runs.
// The head must be initialised, as the walk ends only on coming back to it.
template <typename Entry> std::vector<Entry *> entries(pelorix_list_head &head)
{
	std::vector<Entry *> v;
	for (pelorix_list_head *p = head.next; p != &head; p = p->next)
		v.push_back(pelorix_list_entry(p, Entry));
	return v;
}

// Walking backwards meets the same entries in reverse.
template <typename Entry> bool links_consistent(pelorix_list_head &head)
{
	std::vector<Entry *> fwd = entries<Entry>(head), back;
	for (pelorix_list_head *p = head.prev; p != &head; p = p->prev)
		back.push_back(pelorix_list_entry(p, Entry));
	// Compares addresses, not contents: a prev link that skips an entry or leads elsewhere gives a
	// different sequence even if the next links are right.
	return std::vector<Entry *>(fwd.rbegin(), fwd.rend()) == back;
}

Fields device(int idx, const std::string &mac, const std::string &host)
{
	return {{"idx", idx}, {"mac", mac}, {"hostname", host}, {"connecttype", 1}};
}

TEST(LanInfoList, EntriesInReplyOrderThenFreed)
{
	// The idx values 4, 2, 9 are in no sorted order, so the checks below tell reply order from an
	// order by idx.
	Reply r;
	r.array("dralod.laninfo", {device(4, "aa:aa:aa:aa:aa:01", "phone"),
				   device(2, "aa:aa:aa:aa:aa:02", "laptop"),
				   device(9, "aa:aa:aa:aa:aa:03", "tv")});
	pelorix_list_head head = PELORIX_LIST_HEAD_INIT(head);
	deliver(receive_laninfo_message, "dralod.laninfo", r.msg(), &head);
	auto v = entries<LanInfoEntry>(head);
	ASSERT_EQ(v.size(), 3u);
	EXPECT_EQ(v[0]->idx, 4);
	EXPECT_STREQ(v[0]->hostname, "phone");
	EXPECT_EQ(v[1]->idx, 2);
	EXPECT_STREQ(v[1]->mac, "aa:aa:aa:aa:aa:02");
	EXPECT_EQ(v[2]->idx, 9);
	EXPECT_STREQ(v[2]->hostname, "tv");
	EXPECT_TRUE(links_consistent<LanInfoEntry>(head));

	// Freeing leaves the head pointing at itself, an empty list that can be filled again.
	EXPECT_EQ(del_all_laninfo_list(&head), 0);
	EXPECT_EQ(head.next, &head);
	EXPECT_EQ(head.prev, &head);
}

TEST(LanInfoList, EveryFieldOfAnEntry)
{
	Reply r;
	// The speed, packet and byte counters travel as text and are kept as text, while crcerror and
	// negorate are integers.
	r.array("dralod.laninfo",
		{{{"idx", 3}, {"mac", "00:11:22:33:44:55"}, {"connecttype", 2},
		  {"usbandwidth", 512}, {"dsbandwidth", 2048}, {"hostname", "desk"},
		  {"internetaccess", 1}, {"storageaccess", 0}, {"ipaddr", "192.168.1.10"},
		  {"model", "X1"}, {"band", "5G"}, {"active", 1}, {"port", 3},
		  {"uploadspeed", "10"}, {"downloadspeed", "20"}, {"packetssent", "30"},
		  {"packetsreceived", "40"}, {"crcerror", 5}, {"negorate", 1000},
		  {"bytessent", "50"}, {"bytesreceived", "60"}}});
	pelorix_list_head head = PELORIX_LIST_HEAD_INIT(head);
	deliver(receive_laninfo_message, "dralod.laninfo", r.msg(), &head);
	auto v = entries<LanInfoEntry>(head);
	ASSERT_EQ(v.size(), 1u);
	const LanInfoEntry &e = *v[0];
	EXPECT_EQ(e.idx, 3);
	EXPECT_EQ(e.connecttype, 2);
	EXPECT_EQ(e.usbandwidth, 512);
	EXPECT_EQ(e.dsbandwidth, 2048);
	EXPECT_STREQ(e.hostname, "desk");
	EXPECT_STREQ(e.mac, "00:11:22:33:44:55");
	EXPECT_EQ(e.internetaccess, 1);
	EXPECT_EQ(e.storageaccess, 0);
	EXPECT_STREQ(e.ipaddr, "192.168.1.10");
	EXPECT_STREQ(e.model, "X1");
	EXPECT_STREQ(e.band, "5G");
	EXPECT_EQ(e.active, 1);
	EXPECT_EQ(e.port, 3);
	EXPECT_STREQ(e.uploadspeed, "10");
	EXPECT_STREQ(e.downloadspeed, "20");
	EXPECT_STREQ(e.packetssent, "30");
	EXPECT_STREQ(e.packetsreceived, "40");
	EXPECT_EQ(e.crcerror, 5);
	EXPECT_EQ(e.negorate, 1000);
	EXPECT_STREQ(e.bytessent, "50");
	EXPECT_STREQ(e.bytesreceived, "60");
	del_all_laninfo_list(&head);
}

TEST(LanInfoList, MissingAndOverlongFields)
{
	const std::string huge(3000, 'h');
	Reply r;
	// The first entry sends idx as text where an integer is expected, which counts as a missing
	// field. The second overruns three text fields of different sizes.
	r.array("dralod.laninfo", {{{"mac", "00:11:22:33:44:55"}, {"idx", "7"}},
				   {{"hostname", huge}, {"model", huge}, {"band", huge}}});
	pelorix_list_head head = PELORIX_LIST_HEAD_INIT(head);
	deliver(receive_laninfo_message, "dralod.laninfo", r.msg(), &head);
	auto v = entries<LanInfoEntry>(head);
	ASSERT_EQ(v.size(), 2u);
	// The expected entry is all zero but for the address, so comparing the whole memory also
	// covers each field the reply left out. The links are copied over because they depend on where
	// the neighbours lie.
	LanInfoEntry want = {};
	std::strcpy(want.mac, "00:11:22:33:44:55");
	want.list = v[0]->list;
	EXPECT_EQ(std::memcmp(v[0], &want, sizeof(want)), 0) << "idx sent as text is 0";
	// Text is cut to leave room for the terminator: 63, 15 and 7 of the 3000 characters remain.
	EXPECT_EQ(std::string(v[1]->hostname), huge.substr(0, 63));
	EXPECT_EQ(std::string(v[1]->model), huge.substr(0, 15));
	EXPECT_EQ(std::string(v[1]->band), huge.substr(0, 7));
	EXPECT_EQ(v[1]->active, 0);
	EXPECT_TRUE(links_consistent<LanInfoEntry>(head));
	del_all_laninfo_list(&head);
}

// Replies that yield no entries at all; a missing array is also traced.
TEST(Lists, RepliesWithoutUsableArrayGiveAnEmptyList)
{
	const std::string no_array = "Router_ubus(523)-<get_vorna_ubus_array>\n";
	// One string among the tables spoils the whole array: even the valid table before it gives no
	// entry. That and an empty array pass without a trace, because an array of the right name was
	// found.
	struct Case {
		const char *what;
		std::function<void(Reply &)> build;
		std::string out;
	} cases[] = {
		{"a string among the tables",
		 [](Reply &r) { r.array("dralod.laninfo", {device(1, "m1", "a"), device(2, "m2", "b")}, 1); }, ""},
		{"a string first", [](Reply &r) { r.array("dralod.laninfo", {device(1, "m1", "a")}, 0); }, ""},
		{"empty array", [](Reply &r) { r.array("dralod.laninfo", {}); }, ""},
		{"array under another name",
		 [](Reply &r) { r.array("dralod.wifi", {device(1, "m", "a")}); }, no_array},
		{"a table, not an array",
		 [](Reply &r) { r.table("dralod.laninfo", device(1, "m", "a")); }, no_array},
		{"empty reply", [](Reply &) {}, no_array},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Reply r;
		c.build(r);
		pelorix_list_head head = PELORIX_LIST_HEAD_INIT(head);
		Output o = capture([&] { deliver(receive_laninfo_message, "dralod.laninfo", r.msg(), &head); });
		EXPECT_EQ(head.next, &head);
		EXPECT_EQ(head.prev, &head);
		EXPECT_EQ(o.out, c.out);
	}
}

TEST(Lists, ZeroedHeadReceivesNothing)
{
	Reply r;
	r.array("dralod.wifi.blacklist", {{{"idx", 1}, {"mac", "m"}}, {{"idx", 2}}});
	// A zeroed head is not an empty list, which points at itself. The handler must notice the null
	// links and add nothing rather than follow them.
	pelorix_list_head head = {nullptr, nullptr};
	deliver(receive_blacklist_message, "dralod.wifi.blacklist", r.msg(), &head);
	EXPECT_EQ(head.next, nullptr);
	EXPECT_EQ(head.prev, nullptr);
	// Freeing accepts the zeroed head too and turns it into a proper empty list.
	EXPECT_EQ(del_all_blacklist_list(&head), 0);
	EXPECT_EQ(head.next, &head);
}

TEST(Lists, AppendsBehindEntriesAlreadyThere)
{
	Reply first, second;
	first.array("dralod.wifi.blacklist", {{{"idx", 1}}});
	second.array("dralod.wifi.blacklist", {{{"idx", 2}}, {{"idx", 3}}});
	pelorix_list_head head = PELORIX_LIST_HEAD_INIT(head);
	deliver(receive_blacklist_message, "dralod.wifi.blacklist", first.msg(), &head);
	// The same head goes in again without a reset: a handler adds at the tail and does not clear,
	// so a caller wanting only the new reply must free the old entries first.
	deliver(receive_blacklist_message, "dralod.wifi.blacklist", second.msg(), &head);
	auto v = entries<BlacklistEntry>(head);
	ASSERT_EQ(v.size(), 3u);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(v[i]->idx, i + 1);
	EXPECT_TRUE(links_consistent<BlacklistEntry>(head));
	del_all_blacklist_list(&head);
}

TEST(NeighbourList, FortyTablesGiveTheFirstThirty)
{
	std::vector<Fields> aps;
	// Channel and name both carry the position, so the checks show that the first entries are kept
	// and the later ones dropped, not the other way round.
	for (int i = 0; i < 40; i++)
		aps.push_back({{"ssid", "net" + std::to_string(i)}, {"channel", i}});
	Reply r;
	r.array("dralod.neighbourinfo", aps);
	pelorix_list_head head = PELORIX_LIST_HEAD_INIT(head);
	deliver(receive_neighbourinfo_message, "dralod.neighbourinfo", r.msg(), &head);
	auto v = entries<NeighbourEntry>(head);
	// Stops the test on a wrong count, since the loop below indexes the vector up to the full
	// room.
	ASSERT_EQ(v.size(), static_cast<size_t>(PELORIX_NEIGHBOUR_MAX));
	for (int i = 0; i < PELORIX_NEIGHBOUR_MAX; i++) {
		EXPECT_EQ(v[i]->channel, i);
		// The right side is a std::string, so this compares the text and not two addresses.
		EXPECT_EQ(v[i]->ssid, "net" + std::to_string(i));
	}
	del_all_neighbourinfo_list(&head);
	EXPECT_TRUE(pelorix_list_empty(&head));
}

TEST(NeighbourList, EveryField)
{
	Reply r;
	r.array("dralod.neighbourinfo",
		{{{"band", "2.4G"}, {"ssid", "cafe"}, {"bssid", "00:aa:bb:cc:dd:ee"},
		  {"networktype", "AP"}, {"channel", 6}, {"rssi", -70}, {"standard", "11n"},
		  {"reserved", "never kept"}}});
	pelorix_list_head head = PELORIX_LIST_HEAD_INIT(head);
	deliver(receive_neighbourinfo_message, "dralod.neighbourinfo", r.msg(), &head);
	auto v = entries<NeighbourEntry>(head);
	ASSERT_EQ(v.size(), 1u);
	EXPECT_EQ(v[0]->channel, 6);
	EXPECT_EQ(v[0]->rssi, -70);
	EXPECT_STREQ(v[0]->band, "2.4G");
	EXPECT_STREQ(v[0]->ssid, "cafe");
	EXPECT_STREQ(v[0]->bssid, "00:aa:bb:cc:dd:ee");
	EXPECT_STREQ(v[0]->networktype, "AP");
	EXPECT_STREQ(v[0]->standard, "11n");
	// The reply did send a value under this name, but the handler does not take it over and the
	// field stays empty.
	EXPECT_STREQ(v[0]->reserved, "");
	del_all_neighbourinfo_list(&head);
}

TEST(WifiApList, EveryField)
{
	Reply r;
	// In the first entry enable is text and hide a number. The second sends hide as text, which is
	// dropped and leaves 0, and a name of 100 characters, of which 31 are kept.
	r.array("dralod.wifi.1.ap",
		{{{"hide", 1}, {"enable", "1"}, {"ssid", "home"}, {"auth", "WPA2"}, {"key", "pw"},
		  {"encrypt", "AES"}, {"bssid", "b"}},
		 {{"hide", "1"}, {"ssid", std::string(100, 's')}}});
	pelorix_list_head head = PELORIX_LIST_HEAD_INIT(head);
	deliver(receive_wifi_ap_message, "dralod.wifi.1.ap", r.msg(), &head);
	auto v = entries<WifiApEntry>(head);
	ASSERT_EQ(v.size(), 2u);
	EXPECT_EQ(v[0]->reserved, 0);
	EXPECT_EQ(v[0]->hide, 1);
	EXPECT_STREQ(v[0]->enable, "1");
	EXPECT_STREQ(v[0]->ssid, "home");
	EXPECT_STREQ(v[0]->auth, "WPA2");
	EXPECT_STREQ(v[0]->key, "pw");
	EXPECT_EQ(v[1]->hide, 0);
	EXPECT_EQ(std::string(v[1]->ssid), std::string(31, 's'));
	del_all_wifi_ap_list(&head);
}

TEST(BlacklistList, EveryField)
{
	Reply r;
	r.array("dralod.wifi.blacklist", {{{"idx", 5}, {"name", "kid"}, {"mac", "00:01:02:03:04:05"}}});
	pelorix_list_head head = PELORIX_LIST_HEAD_INIT(head);
	deliver(receive_blacklist_message, "dralod.wifi.blacklist", r.msg(), &head);
	auto v = entries<BlacklistEntry>(head);
	ASSERT_EQ(v.size(), 1u);
	EXPECT_EQ(v[0]->idx, 5);
	EXPECT_STREQ(v[0]->name, "kid");
	EXPECT_STREQ(v[0]->mac, "00:01:02:03:04:05");
	del_all_blacklist_list(&head);
}

// Freed entries are handed out again on the same thread: one the host wrote
// over, fields and bytes no reply fills included, comes back as new.
TEST(WifiApList, AnEntryUsedBeforeCarriesNothingOfIt)
{
	Reply full, bare;
	full.array("dralod.wifi.1.ap", {{{"hide", 1}, {"enable", "1"}, {"ssid", "home"}, {"key", "pw"}}});
	// One table without any field: it still makes an entry, with nothing to overwrite what the
	// memory held before.
	bare.array("dralod.wifi.1.ap", {{}});
	pelorix_list_head head = PELORIX_LIST_HEAD_INIT(head);
	deliver(receive_wifi_ap_message, "dralod.wifi.1.ap", full.msg(), &head);
	auto used = entries<WifiApEntry>(head);
	ASSERT_EQ(used.size(), 1u);
	// Neither field was in the first reply. auth is filled to its last byte, terminator included,
	// so clearing only the start of the text would not be enough.
	used[0]->reserved = -1;
	std::memset(used[0]->auth, 'x', sizeof used[0]->auth);
	del_all_wifi_ap_list(&head);

	deliver(receive_wifi_ap_message, "dralod.wifi.1.ap", bare.msg(), &head);
	auto v = entries<WifiApEntry>(head);
	ASSERT_EQ(v.size(), 1u);
	// Only the links may differ from a zeroed entry, so they are copied before the whole memory is
	// compared.
	WifiApEntry fresh = {};
	fresh.list = v[0]->list;
	EXPECT_EQ(std::memcmp(v[0], &fresh, sizeof fresh), 0);
	EXPECT_TRUE(links_consistent<WifiApEntry>(head));
	del_all_wifi_ap_list(&head);
}

TEST(ListFree, NullHeadAndEmptyHead)
{
	using Free = int (*)(pelorix_list_head *);
	// The four functions share one contract: 1 for a null head, 0 for an empty one, which stays
	// usable.
	for (Free f : {del_all_laninfo_list, del_all_wifi_ap_list, del_all_neighbourinfo_list,
		       del_all_blacklist_list}) {
		EXPECT_EQ(f(nullptr), 1);
		pelorix_list_head head = PELORIX_LIST_HEAD_INIT(head);
		EXPECT_EQ(f(&head), 0);
		EXPECT_TRUE(pelorix_list_empty(&head));
	}
}

TEST(ArrayWalker, RefusesMissingArrayAndBadType)
{
	Reply r;
	r.array("a", {{{"idx", 1}}});
	blob_attr *array = nullptr;
	ASSERT_EQ(get_blobmsg_array("a", r.msg(), &array), 0);
	ASSERT_NE(array, nullptr);
	int calls = 0;
	// Static, so that the builder can reach the counter without capturing anything; a lambda that
	// captures would not convert to a plain function pointer.
	static int *calls_seen;
	calls_seen = &calls;
	auto builder = [](void *, blob_attr **, int) { ++*calls_seen; return 0; };

	const std::string refused = "Router_ubus(523)-<get_vorna_ubus_array>\n";
	// Type 10 is out of range and refused with a trace. Type 9 and the string type are accepted,
	// but the array holds a table, so the builder is not called and nothing is printed.
	UbusArray no_array = {nullptr, BLOBMSG_TYPE_TABLE}, type_10 = {array, 10},
		  type_9 = {array, 9}, strings = {array, BLOBMSG_TYPE_STRING};
	struct Case {
		const char *what;
		UbusArray *arg;
		std::string out;
	} cases[] = {
		{"no record", nullptr, refused},
		{"no array", &no_array, refused},
		{"type above 9", &type_10, refused},
		{"type 9 counts nothing", &type_9, ""},
		{"elements of another type", &strings, ""},
	};
	for (Case &c : cases) {
		SCOPED_TRACE(c.what);
		Output o = capture([&] { get_vorna_ubus_array(c.arg, nullptr, builder); });
		EXPECT_EQ(o.out, c.out);
	}
	// Covers all the cases above at once, as the counter is not reset between them.
	EXPECT_EQ(calls, 0);

	// The same array with the right type reaches the builder once, for its one element, which
	// shows that the zero before came from the arguments and not from an empty array.
	UbusArray ok = {array, BLOBMSG_TYPE_TABLE};
	get_vorna_ubus_array(&ok, nullptr, builder);
	EXPECT_EQ(calls, 1);
}

TEST(ArrayWalker, ArrayLookup)
{
	Reply r;
	// A table of the same name comes first, so the lookup has to go by type as well as by name to
	// find the array behind it.
	r.table("dralod.laninfo", {});
	r.array("dralod.laninfo", {});
	blob_attr *a = nullptr;
	EXPECT_EQ(get_blobmsg_array("dralod.laninfo", r.msg(), &a), 0);
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(blobmsg_type(a), BLOBMSG_TYPE_ARRAY);
	// A name that is not there still returns 0 and sets the result to null, so callers must test
	// the pointer. Only a null argument returns 1.
	EXPECT_EQ(get_blobmsg_array("dralod.x", r.msg(), &a), 0);
	EXPECT_EQ(a, nullptr);
	EXPECT_EQ(get_blobmsg_array(nullptr, r.msg(), &a), 1);
	EXPECT_EQ(get_blobmsg_array("x", nullptr, &a), 1);
	EXPECT_EQ(get_blobmsg_array("x", r.msg(), nullptr), 1);
}

} // namespace
