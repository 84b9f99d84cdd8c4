// Attached devices, names and access control against the simulated daemon.
#include "pelorix.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/broker_gate.h"
#include "support/bytes.h"
#include "support/state_builders.h"
#include "support/capture.h"
#include "support/sim.h"

namespace {

using api_test::all_bytes;
using api_test::Blocked;
using api_test::Device;
using api_test::i32;
using api_test::mac_bytes;
using api_test::mac_text;
using api_test::str;
using sim::Request;

constexpr uint8_t untouched = 0xEE;
// The router's own address in the fixture's "dralod.devinfo".
const uint8_t router_mac[6] = {0x0A, 0x7C, 0x19, 0x4E, 0x20, 0x00};

// Each test starts from the fixture's daemon state with an empty request log. The library's saved
// device table is not part of that reset, so names saved by one test last into the next within a
// process. The group number g keeps the MACs of most tests apart; give a new test that checks
// names its own group.
class Devices : public ::testing::Test {
protected:
	void SetUp() override { sim::reset(); }
};

// Filled with 0xEE so that any byte get_dev_cfg fails to write stands out.
DevCfgRecord untouched_record()
{
	DevCfgRecord r;
	memset(&r, untouched, sizeof r);
	return r;
}

// A 16-character name fills the field and has no NUL, so the length has to be bounded by the
// field.
std::string name_of(const DevCfgRecord &r)
{
	return std::string(r.name, strnlen(r.name, sizeof r.name));
}

// ---- device records -------------------------------------------------------

TEST_F(Devices, ListsActiveDevicesInOrderAndSavesEveryOne)
{
	const int g = 1;
	// After the host name come the activity, the daemon's internetaccess value, the storage access
	// and the IP address. Devices 2 and 5 are inactive.
	api_test::set_devices({
		{11, mac_text(g, 1), "desk", 1},
		{12, mac_text(g, 2), "asleep", 0},
		{13, mac_text(g, 3), "phone", 1},
		{14, mac_text(g, 4), "console", 1, 1, 1, "10.0.0.9"},
		{15, mac_text(g, 5), "gone", 0},
		{16, mac_text(g, 6), "watch", 1},
	});
	// Only the phone has an answer here; the other devices must fall back to the defaults.
	api_test::set_devcfg({{mac_text(g, 3), 4, 9}});

	// One record more than the limit, to catch a write past the end.
	DevCfgRecord records[PELORIX_DEVS_MAX + 1];
	memset(records, untouched, sizeof records);
	uint16_t count = 0;
	ASSERT_EQ(get_devs_cfg(records, &count), PELORIX_OK);
	ASSERT_EQ(count, 4);

	// The second argument of mac_text for each active device; 2 and 5 are left out and the
	// daemon's order is kept.
	const int order[] = {1, 3, 4, 6};
	const char *const names[] = {"desk", "phone", "console", "watch"};
	for (int i = 0; i < 4; i++) {
		const DevCfgRecord &r = records[i];
		api_test::Mac m;
		memcpy(m.b, r.mac, 6);
		EXPECT_EQ(m, mac_bytes(g, order[i])) << i;
		EXPECT_EQ(name_of(r), names[i]);
		EXPECT_EQ(r.access, 1);
		EXPECT_EQ(r.wps_switch, 0);  // the fixture's WPS is "off"
		EXPECT_EQ(r.reserved, 0);
	}
	// devcfg answers, or the defaults os_type 2 and devtype 7.
	EXPECT_EQ(records[1].os_type, 4);
	EXPECT_EQ(records[1].devtype, 9);
	EXPECT_EQ(records[0].os_type, 2);
	EXPECT_EQ(records[0].devtype, 7);
	EXPECT_EQ(records[0].internet_access, 1);
	// The daemon's internetaccess 1 means no access and becomes 0 in the record.
	EXPECT_EQ(records[2].internet_access, 0);
	EXPECT_EQ(records[2].storage_access, 1);
	EXPECT_EQ(records[2].ipaddr, inet_addr("10.0.0.9"));
	EXPECT_TRUE(all_bytes(&records[PELORIX_DEVS_MAX], sizeof records[0], untouched));

	// The two inactive devices are saved as well, though they were not reported.
	for (int n = 1; n <= 6; n++) {
		api_test::Mac m = mac_bytes(g, n);
		EXPECT_EQ(check_mac_in_list(m.b), 1) << n;
	}

	// Each filled record asks for the device type by the daemon's own text.
	std::vector<Request> devcfg = sim::requests("dralod.vorna.mf", "devcfg");
	// Four requests for six devices: an inactive device costs no devcfg request.
	ASSERT_EQ(devcfg.size(), 4u);
	EXPECT_EQ(devcfg[0].fields, (std::vector<sim::Field>{str("mac", mac_text(g, 1))}));
	EXPECT_EQ(sim::requests()[0], (Request{"dralod.wifi", "get", {}}));
}

// The blacklist is read once per call, when the first record needs it; a
// device blocked there is reported without access.
TEST_F(Devices, ManyRecordsReadTheBlacklistOnce)
{
	const int g = 6;
	api_test::set_devices({
		{61, mac_text(g, 1), "first", 1},
		{62, mac_text(g, 2), "second", 1},
		{63, mac_text(g, 3), "third", 1},
	});
	// The third device is active but blocked, so its access must come out as 0.
	api_test::set_blacklist({{4, mac_text(g, 3), "third"}});
	DevCfgRecord records[PELORIX_DEVS_MAX];
	uint16_t count = 0;
	ASSERT_EQ(get_devs_cfg(records, &count), PELORIX_OK);
	ASSERT_EQ(count, 3);
	EXPECT_EQ(records[0].access, 1);
	EXPECT_EQ(records[2].access, 0);
	auto devcfg = [&](int n) { return Request{"dralod.vorna.mf", "devcfg", {str("mac", mac_text(g, n))}}; };
	// The blacklist is read after the first devcfg and not again for the second and third devices.
	// A read per record would add two more list requests here.
	EXPECT_EQ(sim::requests(), (std::vector<Request>{
		{"dralod.wifi", "get", {}}, {"dralod.laninfo", "list", {}}, devcfg(1),
		{"dralod.wifi.blacklist", "list", {}}, devcfg(2), devcfg(3)}));
}

// The broker refuses every connection after the first few: wps and the
// device list pass, then the per-device requests start failing.
TEST_F(Devices, DeviceWhoseRecordCannotBeReadIsLeftOut)
{
	const int g = 7;
	api_test::set_devices({
		{71, mac_text(g, 1), "first", 1},
		{72, mac_text(g, 2), "second", 1},
		{73, mac_text(g, 3), "third", 1},
	});
	const struct {
		const char *what;
		// Each request takes a connection of its own. With 3, the Wi-Fi status, the device list
		// and the first devcfg get through, so one record is complete. With 2, the devcfg of every
		// device is refused.
		int connections;
		pelorix_status status;
		uint16_t count;
	} cases[] = {
		// The first device's record and blacklist requests pass (the
		// refused blacklist reads as empty), the others' records fail.
		{"partial", 3, PELORIX_OK, 1},
		{"total", 2, PELORIX_FAIL, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// The environment variable points the library at this gate for the one call. It is unset
		// again before the checks so that later calls reach the simulated daemon.
		sim::BrokerGate gate(c.connections);
		::setenv(PELORIX_UBUS_SOCKET_ENV, gate.socket().c_str(), 1);
		DevCfgRecord records[PELORIX_DEVS_MAX];
		memset(records, untouched, sizeof records);
		// Must be overwritten even in the total failure, where it becomes 0. A failed Wi-Fi
		// status, by contrast, leaves the count alone.
		uint16_t count = untouched;
		pelorix_status st = 0;
		sim::capture([&] { st = get_devs_cfg(records, &count); });
		::unsetenv(PELORIX_UBUS_SOCKET_ENV);
		EXPECT_EQ(st, c.status);
		ASSERT_EQ(count, c.count);
		// The total failure reports no records, so there is nothing to look at.
		if (c.count) {
			api_test::Mac m;
			memcpy(m.b, records[0].mac, 6);
			EXPECT_EQ(m, mac_bytes(g, 1));
			EXPECT_EQ(name_of(records[0]), "first");
		}
	}
}

TEST_F(Devices, RecordBytesFollowTheDevice)
{
	const int g = 2;
	api_test::set_devices({
		{21, mac_text(g, 1), "sixteen-chars-ab", 2, 2, 7, "bogus"},
		{22, mac_text(g, 2), "a-hostname-of-22-chars", 0, 1},
		{23, mac_text(g, 3), "blocked", 1},
		{24, mac_text(g, 4), "\u5496\u5561\u5c4b\u7684\u7535\u8bdd", 1},
		{25, mac_text(g, 5), "Living room sma\u00e9s", 1},
		{26, mac_text(g, 6), "\xbf\xa7\xb7\xc8\xce\xdd\xb5\xc4\xb5\xe7\xbb\xb0\xbb\xfa\xc6\xf7\xc1", 1},
	});
	api_test::set_blacklist({{4, "02D0" "020000" "03", "blocked"}});
	api_test::edit_field("dralod.wifi", "wpsswitch", "on");
	api_test::set_devcfg({{mac_text(g, 1), 0x1F3, 0x12345}});

	DevCfgRecord r = untouched_record();
	api_test::Mac m = mac_bytes(g, 1);
	ASSERT_EQ(get_dev_cfg(&r, m.b), PELORIX_OK);
	const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&r);
	EXPECT_EQ(memcmp(bytes + 6, "sixteen-chars-ab", 16), 0);  // no NUL
	EXPECT_EQ(bytes[22], 0xF3);                                // os_type follows the name
	EXPECT_EQ(bytes[23], 0);
	EXPECT_EQ(bytes[24], 2);                                   // active
	EXPECT_EQ(bytes[25], 1);                                   // WPS on
	EXPECT_EQ(bytes[26], 1);                                   // internetaccess 2
	EXPECT_EQ(bytes[27], 7);
	EXPECT_EQ(bytes[28] | bytes[29] << 8, 0x2345);
	EXPECT_TRUE(all_bytes(bytes + 30, 4, 0xFF));               // unparsable address

	// Listed but inactive still fills; a long hostname is cut to 16 bytes.
	r = untouched_record();
	m = mac_bytes(g, 2);
	ASSERT_EQ(get_dev_cfg(&r, m.b), PELORIX_OK);
	EXPECT_EQ(std::string(r.name, 16), "a-hostname-of-22");
	EXPECT_EQ(r.access, 0);
	EXPECT_EQ(r.internet_access, 0);

	// A name longer than the field ends before a UTF-8 character the cut
	// would split; one that is not UTF-8 (GB2312) is cut at 16 bytes.
	const struct {
		int device;
		std::string name;
	} cuts[] = {
		{4, "\u5496\u5561\u5c4b\u7684\u7535"},
		{5, "Living room sma"},
		{6, "\xbf\xa7\xb7\xc8\xce\xdd\xb5\xc4\xb5\xe7\xbb\xb0\xbb\xfa\xc6\xf7"},
	};
	for (const auto &c : cuts) {
		r = untouched_record();
		m = mac_bytes(g, c.device);
		ASSERT_EQ(get_dev_cfg(&r, m.b), PELORIX_OK);
		EXPECT_EQ(name_of(r), c.name) << c.device;
	}

	// Blacklisted: no access whatever its activity.
	r = untouched_record();
	m = mac_bytes(g, 3);
	ASSERT_EQ(get_dev_cfg(&r, m.b), PELORIX_OK);
	EXPECT_EQ(r.access, 0);

	// Unknown: 4, the record cleared.
	r = untouched_record();
	m = mac_bytes(g, 9);
	EXPECT_EQ(get_dev_cfg(&r, m.b), PELORIX_NOT_FOUND);
	EXPECT_TRUE(all_bytes(&r, sizeof r, 0));
}

TEST_F(Devices, OneRecordAsksInOrder)
{
	// Wi-Fi status, the device list, then for the device its type and the
	// blacklist; an unknown MAC stops after the list.
	const int g = 8;
	// The second device is inactive, yet its type and the blacklist are still asked for.
	api_test::set_devices({{81, mac_text(g, 1), "first", 1}, {82, mac_text(g, 2), "second", 0}});
	const Request status = {"dralod.wifi", "get", {}};
	const Request list = {"dralod.laninfo", "list", {}};
	DevCfgRecord r;
	api_test::Mac m = mac_bytes(g, 2);
	ASSERT_EQ(get_dev_cfg(&r, m.b), PELORIX_OK);
	EXPECT_EQ(sim::requests(), (std::vector<Request>{
		status, list, {"dralod.vorna.mf", "devcfg", {str("mac", mac_text(g, 2))}},
		{"dralod.wifi.blacklist", "list", {}}}));

	// Starts the request log afresh, so the second comparison sees only the unknown MAC's
	// requests.
	sim::reset();
	api_test::set_devices({{81, mac_text(g, 1), "first", 1}});
	m = mac_bytes(g, 3);
	EXPECT_EQ(get_dev_cfg(&r, m.b), PELORIX_NOT_FOUND);
	EXPECT_EQ(sim::requests(), (std::vector<Request>{status, list}));
}

TEST_F(Devices, EmptyDaemonMacNeverStandsForADevice)
{
	// An empty MAC text must not be read as six zero bytes, or the all-zero address would match
	// this device and the blacklist entry below.
	api_test::set_devices({{31, "", "nameless", 1}});
	api_test::set_blacklist({{5, "", "nameless"}});
	const uint8_t zero[6] = {};
	DevCfgRecord r = untouched_record();
	EXPECT_EQ(get_dev_cfg(&r, zero), PELORIX_NOT_FOUND);
	EXPECT_EQ(dev_in_black_list(zero), 0);
	EXPECT_EQ(set_dev_internetaccessright(zero, 1), PELORIX_NOT_FOUND);
	// No access right may reach device 31, which the zero address would have hit.
	EXPECT_TRUE(sim::requests("dralod.laninfo.31").empty());
}

// ---- names ----------------------------------------------------------------

TEST_F(Devices, RenamedDeviceIsReportedUnderItsNewName)
{
	const int g = 3;
	api_test::set_devices({{41, mac_text(g, 1), "living-tv", 1}});
	api_test::Mac m = mac_bytes(g, 1);
	// Device 2 of the same group, which the daemon does not list, so it never gets a slot.
	uint8_t unsaved[6] = {0x02, 0xD0, 3, 0, 0, 2};

	// The daemon already knows the device, but no call has yet put it in the saved table.
	sim::Output out = sim::capture([&] { EXPECT_EQ(set_dev_name(m.b, "Den TV"), PELORIX_NOT_FOUND); });
	EXPECT_EQ(out.out, "not find mac\n");  // naming needs a saved slot

	DevCfgRecord records[PELORIX_DEVS_MAX];
	uint16_t count;
	// Listing the devices is what saves them, under the daemon's host name at first.
	ASSERT_EQ(get_devs_cfg(records, &count), PELORIX_OK);
	char name[64];
	ASSERT_EQ(get_dev_name(m.b, name), PELORIX_OK);
	EXPECT_STREQ(name, "living-tv");

	ASSERT_EQ(set_dev_name(m.b, "Den television by the window"), PELORIX_OK);
	ASSERT_EQ(get_dev_name(m.b, name), PELORIX_OK);
	EXPECT_STREQ(name, "Den television by the window");
	DevCfgRecord r;
	ASSERT_EQ(get_dev_cfg(&r, m.b), PELORIX_OK);
	// The saved name has 28 characters. get_dev_name gives all of them, while the record holds the
	// first 16 without a NUL.
	EXPECT_EQ(std::string(r.name, 16), "Den television b");

	// Seen again: the saved name stays.
	ASSERT_EQ(get_devs_cfg(records, &count), PELORIX_OK);
	EXPECT_EQ(std::string(records[0].name, 16), "Den television b");

	// 80 characters are cut to 63, which with the NUL exactly fill the 64-byte buffer.
	const std::string long_name(80, 'n');
	ASSERT_EQ(set_dev_name(m.b, long_name.c_str()), PELORIX_OK);
	ASSERT_EQ(get_dev_name(m.b, name), PELORIX_OK);
	EXPECT_EQ(std::string(name), long_name.substr(0, 63));

	memset(name, untouched, sizeof name);
	// Unlike get_dev_cfg, which clears the record of an unknown device, this leaves the caller's
	// buffer as it was.
	EXPECT_EQ(get_dev_name(unsaved, name), PELORIX_NOT_FOUND);
	EXPECT_TRUE(all_bytes(name, sizeof name, untouched));
	const uint8_t zero[6] = {};
	EXPECT_EQ(set_dev_name(zero, "nobody"), PELORIX_NOT_FOUND);  // a free slot is no device
}

TEST_F(Devices, RouterOwnMacRenamesTheRouter)
{
	// The router's own MAC needs no saved slot. It is recognised before the table matters, and the
	// new name becomes the router's name.
	ASSERT_EQ(set_dev_name(router_mac, "Attic router"), PELORIX_OK);
	char name[64];
	ASSERT_EQ(get_dev_name(router_mac, name), PELORIX_OK);
	EXPECT_STREQ(name, "Attic router");
	char shown[32];
	ASSERT_EQ(get_name(shown), PELORIX_OK);
	EXPECT_STREQ(shown, "Attic router");

	// The link works in both directions: a name given through set_name is what get_dev_name
	// returns for the router's MAC.
	ASSERT_EQ(set_name("KV5093"), PELORIX_OK);
	ASSERT_EQ(get_dev_name(router_mac, name), PELORIX_OK);
	EXPECT_STREQ(name, "KV5093");
}

TEST_F(Devices, MissingArgumentsOfNaming)
{
	char name[64];
	// Each function has its own way to report a missing argument: PELORIX_REFUSED,
	// PELORIX_SYS_ERROR or -1. The expected output lists the messages in call order, so the first
	// appears twice.
	sim::Output out = sim::capture([&] {
		EXPECT_EQ(set_dev_name(nullptr, "x"), PELORIX_REFUSED);
		EXPECT_EQ(set_dev_name(router_mac, nullptr), PELORIX_REFUSED);
		EXPECT_EQ(get_dev_name(nullptr, name), PELORIX_SYS_ERROR);
		EXPECT_EQ(updata_dev_info(nullptr, "x"), -1);
	});
	EXPECT_EQ(out.out, "devmac or name illegal\ndevmac or name illegal\ndevmac illegal\nmac or name illegal\n");
}

// ---- blacklist ------------------------------------------------------------

TEST_F(Devices, BlacklistDeleteMatchesByPrefix)
{
	struct Case {
		const char *what;
		std::vector<Blocked> entries;
		int deleted;  // idx sent, 0 for none
	};
	// An entry matches when its text is not empty and is a prefix of the text passed in, compared
	// character by character. So "7A0B33" matches, while "7A:0B" differs at the third character
	// and a longer entry cannot be a prefix. The first match is taken, so idx 8 goes although idx
	// 9 is the exact one. A match with idx 0 counts as none.
	const Case cases[] = {
		{"exact", {{7, "7A0B33C1D2E4", ""}}, 7},
		{"prefix of the text", {{3, "7A0B33", ""}}, 3},
		{"first match wins", {{8, "7A0B", ""}, {9, "7A0B33C1D2E4", ""}}, 8},
		{"empty text never matches", {{1, "", ""}, {2, "7A0B33C1D2E4", ""}}, 2},
		{"separators", {{4, "7A:0B:33:C1:D2:E4", ""}}, 0},
		{"lower case", {{4, "7a0b33c1d2e4", ""}}, 0},
		{"longer than the text", {{5, "7A0B33C1D2E4FF", ""}}, 0},
		{"idx 0", {{0, "7A0B33C1D2E4", ""}}, 0},
		{"empty list", {}, 0},
	};
	for (const Case &c : cases) {
		sim::reset();
		api_test::set_blacklist(c.entries);
		// The result is 0 whether or not something was deleted, so the request log and the printed
		// message have to tell the cases apart.
		sim::Output out = sim::capture([&] { EXPECT_EQ(del_dev_black_list("7A0B33C1D2E4"), 0) << c.what; });
		std::vector<Request> expected = {{"dralod.wifi.blacklist", "list", {}}};
		if (c.deleted)
			expected.push_back({"dralod.wifi.blacklist", "delete", {i32("idx", c.deleted)}});
		EXPECT_EQ(sim::requests(), expected) << c.what;
		EXPECT_EQ(out.out, c.deleted ? "" : "not in black list\n") << c.what;
	}
}

TEST_F(Devices, BlacklistReadsAsRawAddresses)
{
	// Six bytes more than the largest list, room to notice one address too many.
	uint8_t macs[PELORIX_BLACKLIST_MAX * 6 + 6];
	memset(macs, untouched, sizeof macs);
	uint16_t count = 0;
	ASSERT_EQ(get_dev_black_list(macs, &count), PELORIX_OK);
	ASSERT_EQ(count, 2);
	const uint8_t fixture[12] = {0x7A, 0x0B, 0x33, 0xC1, 0xD2, 0xE4, 0x7A, 0x0B, 0x33, 0xC1, 0xD2, 0xF9};
	EXPECT_EQ(memcmp(macs, fixture, sizeof fixture), 0);
	// Two addresses of six bytes each end at byte 11; the next byte must be untouched.
	EXPECT_EQ(macs[12], untouched);

	uint8_t listed[6] = {0x7A, 0x0B, 0x33, 0xC1, 0xD2, 0xF9};
	EXPECT_EQ(dev_in_black_list(listed), 1);
	// Now the last byte alone differs from both listed addresses, so all six bytes must count.
	listed[5] = 0xFA;
	EXPECT_EQ(dev_in_black_list(listed), 0);
}

TEST_F(Devices, BlacklistBeyondItsBoundIsNotWritten)
{
	std::vector<Blocked> many;
	// Six entries more than the limit.
	for (int i = 1; i <= PELORIX_BLACKLIST_MAX + 6; i++)
		many.push_back({i, mac_text(0x40, i), "b"});
	api_test::set_blacklist(many);
	uint8_t macs[PELORIX_BLACKLIST_MAX * 6 + 6];
	memset(macs, untouched, sizeof macs);
	uint16_t count = 0;
	ASSERT_EQ(get_dev_black_list(macs, &count), PELORIX_OK);
	EXPECT_EQ(count, PELORIX_BLACKLIST_MAX);
	api_test::Mac last = mac_bytes(0x40, PELORIX_BLACKLIST_MAX);
	// The entries that are kept are the first ones, in the daemon's order.
	EXPECT_EQ(memcmp(macs + (PELORIX_BLACKLIST_MAX - 1) * 6, last.b, 6), 0);
	EXPECT_TRUE(all_bytes(macs + PELORIX_BLACKLIST_MAX * 6, 6, untouched));
}

// ---- access rights --------------------------------------------------------

TEST_F(Devices, InternetAccessMapsBothWays)
{
	const int g = 5;
	api_test::Mac m = mac_bytes(g, 1);

	// Flag to daemon value: 0 becomes 1 (no access) and any other flag becomes 2 (access), as 7
	// shows.
	const std::pair<uint32_t, int> writes[] = {{0, 1}, {1, 2}, {7, 2}};
	for (const auto &[flag, sent] : writes) {
		sim::reset();
		api_test::set_devices({{51, mac_text(g, 1), "a", 1, 2}});
		ASSERT_EQ(set_dev_internetaccessright(m.b, flag), PELORIX_OK);
		EXPECT_EQ(sim::requests("dralod.laninfo.51"),
			  (std::vector<Request>{{"dralod.laninfo.51", "set", {i32("internetaccess", sent)}}})) << flag;
	}

	// Daemon value to record byte: only 2 reads as access. The unlisted values 0 and 3 fall on the
	// side of no access.
	const std::pair<int, uint8_t> reads[] = {{2, 1}, {1, 0}, {0, 0}, {3, 0}};
	for (const auto &[daemon, byte] : reads) {
		api_test::set_devices({{51, mac_text(g, 1), "a", 1, daemon}});
		DevCfgRecord r;
		ASSERT_EQ(get_dev_cfg(&r, m.b), PELORIX_OK);
		EXPECT_EQ(r.internet_access, byte) << daemon;
	}

	// The idx names the object the request goes to, as in "dralod.laninfo.51". A device with idx 0
	// is therefore treated as not found, though its MAC is listed.
	api_test::set_devices({{0, mac_text(g, 2), "no-idx", 1, 1}});
	api_test::Mac no_idx = mac_bytes(g, 2), unknown = mac_bytes(g, 3);
	EXPECT_EQ(set_dev_internetaccessright(no_idx.b, 1), PELORIX_NOT_FOUND);
	EXPECT_EQ(set_dev_internetaccessright(unknown.b, 1), PELORIX_NOT_FOUND);
	EXPECT_EQ(set_dev_internetaccessright(nullptr, 1), PELORIX_NOT_FOUND);
}

DevCfgRecord access_record(const api_test::Mac &m, uint8_t access, uint8_t internet)
{
	DevCfgRecord r{};
	memcpy(r.mac, m.b, 6);
	// Exactly 16 characters and no NUL, so a setter that read the name as a plain C string would
	// run on into the fields behind it.
	memcpy(r.name, "sixteen-chars-ab", 16);
	r.access = access;
	r.internet_access = internet;
	return r;
}

TEST_F(Devices, AccessControlSetsTheRightAndTheBlacklist)
{
	const int g = 6;
	// Written out by hand because the letter case matters: this path sends the MAC in upper case,
	// set_dev_access_control_x in lower case.
	const std::string upper = "02D0060000" "01";
	struct Case {
		uint8_t access;
		uint8_t internet;
		// The internetaccess value sent. It is 2 only when both access and internet are 1; either
		// one being 0 gives 1.
		int right;
		std::vector<Request> blacklist;
	};
	const Case cases[] = {
		{1, 1, 2, {{"dralod.wifi.blacklist", "list", {}}, {"dralod.wifi.blacklist", "delete", {i32("idx", 9)}}}},
		{1, 0, 1, {{"dralod.wifi.blacklist", "list", {}}, {"dralod.wifi.blacklist", "delete", {i32("idx", 9)}}}},
		{0, 1, 1, {{"dralod.wifi.blacklist", "add", {str("mac", upper), str("name", "sixteen-chars-ab")}}}},
	};
	for (const Case &c : cases) {
		sim::reset();
		api_test::set_devices({{61, mac_text(g, 1), "a", 1}});
		// Gives the delete something to find: idx 9 comes from this entry. The add case sends its
		// request without reading the list, even though the address is already on it.
		api_test::set_blacklist({{9, upper, "a"}});
		ASSERT_EQ(set_dev_access_control(access_record(mac_bytes(g, 1), c.access, c.internet)), PELORIX_OK);
		// The right first, then the blacklist.
		std::vector<Request> expected = {{"dralod.laninfo", "list", {}},
						 {"dralod.laninfo.61", "set", {i32("internetaccess", c.right)}}};
		expected.insert(expected.end(), c.blacklist.begin(), c.blacklist.end());
		EXPECT_EQ(sim::requests(), expected) << int(c.access) << int(c.internet);
	}
}

TEST_F(Devices, AccessControlXOnlyTouchesTheBlacklist)
{
	const int g = 7;
	const std::string lower = "02d0070000" "01";
	// The internet byte alone picks the method; access is 0 in both cases.
	const std::pair<uint8_t, const char *> cases[] = {{1, "delete"}, {0, "add"}};
	for (const auto &[internet, method] : cases) {
		sim::reset();
		DevCfgRecord r = access_record(mac_bytes(g, 1), 0, internet);
		// Ends the name after five characters, so "sixte" is sent and not the whole field.
		r.name[5] = 0;
		ASSERT_EQ(set_dev_access_control_x(r), PELORIX_OK);
		// One request and no list read: this variant deletes by MAC and name, where
		// set_dev_access_control looks up the idx first.
		EXPECT_EQ(sim::requests(), (std::vector<Request>{
			{"dralod.wifi.blacklist", method, {str("mac", lower), str("name", "sixte")}}}));
	}
}

TEST_F(Devices, AccessControlNeedsAnAddress)
{
	// The address is not all zero, its last two bytes are set, and it is still refused.
	api_test::Mac m{{0, 0, 0, 0, 0x12, 0x34}};
	EXPECT_EQ(set_dev_access_control(access_record(m, 1, 1)), PELORIX_FAIL);
	EXPECT_EQ(set_dev_access_control_x(access_record(m, 1, 1)), PELORIX_FAIL);
	EXPECT_EQ(set_dev_access(), PELORIX_OK);
	// Both refusals come before any request, and set_dev_access reports success without sending
	// one.
	EXPECT_TRUE(sim::requests().empty());
}

} // namespace
