// Per-device speeds, limits, link figures and full-load mode against the
// simulated daemon.
#include "pelorix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/capture.h"
#include "support/state_builders.h"
#include "support/sim.h"

namespace {

using api_test::Device;
using api_test::i32;
using api_test::mac_bytes;
using api_test::mac_text;
using sim::Request;

// Each test starts from a reset simulator, but the full-load state lives in the library and
// outlasts a test.
class Bandwidth : public ::testing::Test {
protected:
	void SetUp() override { sim::reset(); }
	// Leave limits in force for the next test, whatever this one did.
	void TearDown() override
	{
		// A test that ended suspended would make the limit setters of the next one answer
		// PELORIX_RANGE. The capture keeps anything the switch prints out of the test log.
		sim::capture([] { set_full_load_enable(0, 1); });
	}
};

// One device whose listed fields are edited by change(entry).
template <typename Change> void one_device(int idx, const std::string &mac, Change change)
{
	// The new array replaces the whole device list, so after this call the daemon lists this
	// device and no other. The array takes ownership of d, and change runs before that.
	api_test::edit_state([&](cJSON *root) {
		cJSON *list = cJSON_CreateArray();
		cJSON *d = api_test::device_json({idx, mac, "dev", 1});
		change(d);
		cJSON_AddItemToArray(list, d);
		api_test::put(root, "dralod.laninfo", list);
	});
}

// The request the full-load switch sends: both limits in one message, download first. The device
// rows further down give their limits the other way round, upload first.
Request limit_set(int idx, long long ds, long long us)
{
	return {"dralod.laninfo." + std::to_string(idx), "set", {i32("dsbandwidth", ds), i32("usbandwidth", us)}};
}

std::vector<Request> sets()
{
	// The library also sends reads such as the device list, so writes are picked out by method and
	// kept in the order they were sent.
	std::vector<Request> out;
	for (const Request &r : sim::requests())
		if (r.method == "set")
			out.push_back(r);
	return out;
}

// ---- speeds and limits ----------------------------------------------------

TEST_F(Bandwidth, CurrentSpeedsAreEighthsWithTheirSign)
{
	// The text is read as a signed 32-bit number and divided by 8, rounding towards zero: "-9"
	// gives -1, where an arithmetic shift would give -2. Text beyond the range sticks at its end,
	// so "99999999999" counts as 2147483647 and gives 268435455. Empty or non-numeric text counts
	// as 0.
	const std::pair<const char *, int64_t> cases[] = {
		{"800", 100}, {"807", 100}, {"-9", -1}, {"-16", -2}, {"7", 0}, {"", 0}, {"fast", 0},
		{"99999999999", 268435455}, {"-99999999999", -268435456},
	};
	api_test::Mac m = mac_bytes(1, 1);
	for (const auto &[text, speed] : cases) {
		// The binding gets a name of its own in the capture because a structured binding cannot be
		// captured directly before C++20.
		one_device(3, mac_text(1, 1), [&text = text](cJSON *d) {
			api_test::put(d, "uploadspeed", text);
			api_test::put(d, "downloadspeed", text);
		});
		EXPECT_EQ(get_dev_us_bw(m.b), speed) << text;
		EXPECT_EQ(get_dev_ds_bw(m.b), speed) << text;
	}
}

TEST_F(Bandwidth, LimitsAreEighthsShiftedAsUnsigned)
{
	// Unlike speeds, limits are widened to unsigned 64 bits and shifted right by 3. So -8 becomes
	// 2^64 - 8 and gives 2^61 - 1, and -1 gives the same because the shift drops its low three
	// bits.
	const std::pair<long long, uint64_t> cases[] = {
		{800, 100}, {807, 100}, {0, 0}, {7, 0},
		{-8, (uint64_t(1) << 61) - 1}, {-1, (uint64_t(1) << 61) - 1},
	};
	api_test::Mac m = mac_bytes(1, 2);
	for (const auto &[daemon, host] : cases) {
		one_device(4, mac_text(1, 2), [&daemon = daemon](cJSON *d) {
			api_test::put(d, "usbandwidth", daemon);
			api_test::put(d, "dsbandwidth", daemon);
		});
		EXPECT_EQ(get_dev_us_max_bw(m.b), host) << daemon;
		EXPECT_EQ(get_dev_ds_max_bw(m.b), host) << daemon;
	}
	// A device that is not listed and a null MAC both read as 0, which is also what a device
	// without a limit gives.
	api_test::Mac unknown = mac_bytes(1, 3);
	EXPECT_EQ(get_dev_us_max_bw(unknown.b), 0u);
	EXPECT_EQ(get_dev_ds_bw(unknown.b), 0);
	EXPECT_EQ(get_dev_us_bw(nullptr), 0);
}

TEST_F(Bandwidth, SpeedAndLimitGettersIgnoreActivity)
{
	api_test::Mac m = mac_bytes(1, 7);
	// Neither value is 1, the one value for which get_dev_speed reports a figure, so these getters
	// are shown not to share that condition.
	for (long long active : {0LL, 2LL}) {
		one_device(6, mac_text(1, 7), [&](cJSON *d) {
			api_test::put(d, "active", active);
			api_test::put(d, "uploadspeed", "80");
			api_test::put(d, "downloadspeed", "160");
			api_test::put(d, "usbandwidth", 240LL);
			api_test::put(d, "dsbandwidth", 320LL);
		});
		EXPECT_EQ(get_dev_us_bw(m.b), 10) << active;
		EXPECT_EQ(get_dev_ds_bw(m.b), 20) << active;
		EXPECT_EQ(get_dev_us_max_bw(m.b), 30u) << active;
		EXPECT_EQ(get_dev_ds_max_bw(m.b), 40u) << active;
	}
}

TEST_F(Bandwidth, SettersSendEightTimesTheLimitAndItReadsBack)
{
	// PELORIX_LIMIT_MAX is 268435455, the largest limit whose eightfold still fits a signed 32-bit
	// field: 268435455 * 8 = 2147483640, and one more would need 2147483648.
	const std::pair<uint64_t, long long> cases[] = {
		{100, 800}, {0, 0}, {1, 8}, {PELORIX_LIMIT_MAX, 2147483640},
	};
	api_test::Mac m = mac_bytes(1, 4);
	for (const auto &[limit, sent] : cases) {
		// Clears the request log so that sets() holds just the two writes of this round; the
		// device has to be listed again afterwards.
		sim::reset();
		one_device(9, mac_text(1, 4), [](cJSON *) {});
		ASSERT_EQ(set_dev_us_max_bw(m.b, limit), PELORIX_OK);
		ASSERT_EQ(set_dev_ds_max_bw(m.b, limit), PELORIX_OK);
		// Each setter sends its own field alone, so changing one direction does not rewrite the
		// other.
		EXPECT_EQ(sets(), (std::vector<Request>{
			{"dralod.laninfo.9", "set", {i32("usbandwidth", sent)}},
			{"dralod.laninfo.9", "set", {i32("dsbandwidth", sent)}}})) << limit;
		// The daemon keeps what it was sent.
		EXPECT_EQ(get_dev_us_max_bw(m.b), limit);
		EXPECT_EQ(get_dev_ds_max_bw(m.b), limit);
	}
}

// Limits whose figure times 8 leaves the daemon's signed 32 bits used to
// wrap (2^29 became "no limit", 2^32 - 1 read back as 2^61 - 1).
TEST_F(Bandwidth, LimitsBeyondTheDaemonFieldAreRefusedUnsent)
{
	// Cut to 32 bits, these would turn into other limits: 0x100000001 times 8 leaves 8, which
	// reads back as a limit of 1, and PELORIX_LIMIT_MAX + 1 becomes -2^31.
	const uint64_t cases[] = {
		PELORIX_LIMIT_MAX + 1ull, 0x1FFFFFFF, 0x20000000, 0xFFFFFFFF, 0x100000001ull, UINT64_MAX,
	};
	api_test::Mac m = mac_bytes(1, 4);
	one_device(9, mac_text(1, 4), [](cJSON *d) { api_test::put(d, "usbandwidth", 800); });
	for (uint64_t limit : cases) {
		EXPECT_EQ(set_dev_us_max_bw(m.b, limit), PELORIX_RANGE) << limit;
		EXPECT_EQ(set_dev_ds_max_bw(m.b, limit), PELORIX_RANGE) << limit;
	}
	// The range is checked before the device is looked up, so not even a list read goes out. This
	// must stand before the getter below, which asks the daemon itself.
	EXPECT_TRUE(sim::requests().empty());
	EXPECT_EQ(get_dev_us_max_bw(m.b), 100u);
}

TEST_F(Bandwidth, SettersNeedAListedDeviceWithAnIndex)
{
	// Index 0 counts as having no index: the device is listed, yet there is no numbered object to
	// write to. An unlisted MAC and a null one fail the same way.
	one_device(0, mac_text(1, 5), [](cJSON *) {});
	api_test::Mac no_idx = mac_bytes(1, 5), unknown = mac_bytes(1, 6);
	EXPECT_EQ(set_dev_us_max_bw(no_idx.b, 1), PELORIX_FAIL);
	EXPECT_EQ(set_dev_ds_max_bw(unknown.b, 1), PELORIX_FAIL);
	EXPECT_EQ(set_dev_ds_max_bw(nullptr, 1), PELORIX_FAIL);
	// Looking the device up may send a read, so only writes are ruled out here.
	EXPECT_TRUE(sets().empty());
}

// ---- link figures ---------------------------------------------------------

TEST_F(Bandwidth, SpeedFiguresIncludingDivisionByZero)
{
	// One link reading and its expected figure. The packet counts are texts, as the daemon sends
	// them, while the other fields are numbers.
	struct Case {
		uint32_t kind;
		long long negorate;
		long long crcerror;
		const char *received;
		const char *sent;
		long long active;
		uint16_t figure;
	};
	// Kind 0 is negorate shifted right by 10 and cut to 16 bits: 1048576 gives 1024. Kind 1 is the
	// percentage (crcerror + 1.5) / received, so 3 errors in 10 packets give 4.5 / 10, or 45. Kind
	// 2 is crcerror / sent, so 1 in 3 gives 33. Percentages are truncated and held to 0..65535,
	// with 0 / 0 giving 0.
	const Case cases[] = {
		{0, 1048576, 0, "0", "0", 1, 1024},
		{0, 1023, 0, "0", "0", 1, 0},
		{0, -1, 0, "0", "0", 1, 65535},                   // bits 10..25 of 0xFFFFFFFF
		{0, 1LL << 26, 0, "0", "0", 1, 0},                // bit 26 falls outside
		{1, 0, 3, "1000", "0", 1, 0},                     // 0.45 truncated
		{1, 0, 3, "10", "0", 1, 45},
		{1, 0, 3, "0", "0", 1, 65535},                    // positive / 0
		{1, 0, 0, "0", "0", 1, 65535},                    // 1.5 / 0
		{1, 0, -2, "0", "0", 1, 0},                       // negative / 0
		{1, 0, 1000, "1", "0", 1, 65535},                 // beyond 65535 %
		{2, 0, 0, "0", "0", 1, 0},                        // 0 / 0
		{2, 0, 5, "0", "0", 1, 65535},
		{2, 0, 1, "0", "3", 1, 33},
		{2, 0, -1, "0", "3", 1, 0},
		{3, 1048576, 3, "10", "3", 1, 0},                 // no such kind
		{0, 1048576, 0, "0", "0", 0, 0},                  // inactive
		{0, 1048576, 0, "0", "0", 2, 0},                  // active must be exactly 1
	};
	api_test::Mac m = mac_bytes(2, 1);
	for (const Case &c : cases) {
		one_device(5, mac_text(2, 1), [&](cJSON *d) {
			api_test::put(d, "negorate", c.negorate);
			api_test::put(d, "crcerror", c.crcerror);
			api_test::put(d, "packetsreceived", c.received);
			api_test::put(d, "packetssent", c.sent);
			api_test::put(d, "active", c.active);
		});
		EXPECT_EQ(get_dev_speed(m.b, c.kind), c.figure)
			<< "kind " << c.kind << " crc " << c.crcerror << " rx " << c.received << " tx " << c.sent;
	}
}

// ---- full-load mode -------------------------------------------------------

std::vector<Device> limited_devices()
{
	// The last two numbers are usbandwidth and dsbandwidth in the daemon's units. The second
	// device has no limit at all and the third has one direction only, to show which of them the
	// switch touches.
	return {
		{21, mac_text(3, 1), "a", 1, 2, 0, "", 800, 1600},
		{22, mac_text(3, 2), "b", 1, 2, 0, "", 0, 0},
		{23, mac_text(3, 3), "c", 0, 2, 0, "", 0, 240},
	};
}

TEST_F(Bandwidth, SuspendSavesAndZeroesThenRestoreGivesBack)
{
	api_test::set_devices(limited_devices());
	// The first argument is 77 here and 0 in the other calls; the switch succeeds with either.
	ASSERT_EQ(set_full_load_enable(77, 0), PELORIX_OK);
	EXPECT_EQ(g_devs_bandwidth_enable, 0);
	// One list read, then one write for each device with a limit in either direction. Device 22
	// has none, so it is neither saved nor written.
	EXPECT_EQ(sim::requests(), (std::vector<Request>{
		{"dralod.laninfo", "list", {}}, limit_set(21, 0, 0), limit_set(23, 0, 0)}));
	// Saved rows are packed from the front, so device 23 lands in row 1. They hold the daemon's
	// own figures, 800 and not 100, and an empty mac marks a free row.
	EXPECT_STREQ(g_devs_bandwidth_info[0].mac, mac_text(3, 1).c_str());
	EXPECT_EQ(g_devs_bandwidth_info[0].usbandwidth, 800);
	EXPECT_EQ(g_devs_bandwidth_info[0].dsbandwidth, 1600);
	EXPECT_STREQ(g_devs_bandwidth_info[1].mac, mac_text(3, 3).c_str());
	EXPECT_EQ(g_devs_bandwidth_info[1].dsbandwidth, 240);
	EXPECT_STREQ(g_devs_bandwidth_info[2].mac, "");

	// Nothing changes while suspended.
	api_test::Mac a = mac_bytes(3, 1);
	// Suspending twice succeeds without sending anything, while the setters are refused even for a
	// limit that is in range.
	sim::Output out = sim::capture([&] {
		EXPECT_EQ(set_full_load_enable(0, 0), PELORIX_OK);
		EXPECT_EQ(set_dev_ds_max_bw(a.b, 5), PELORIX_RANGE);
		EXPECT_EQ(set_dev_us_max_bw(a.b, 5), PELORIX_RANGE);
	});
	EXPECT_EQ(out.out, "not need set \n");
	EXPECT_EQ(sets().size(), 2u);
	EXPECT_EQ(get_dev_us_max_bw(a.b), 0u);  // the daemon holds the zeros

	// The reset empties the simulator, not the library: the saved rows survive it, and the restore
	// below works from them.
	sim::reset();
	api_test::set_devices(limited_devices());
	ASSERT_EQ(set_full_load_enable(0, 1), PELORIX_OK);
	EXPECT_EQ(g_devs_bandwidth_enable, 1);
	EXPECT_EQ(sets(), (std::vector<Request>{limit_set(21, 1600, 800), limit_set(23, 240, 0)}));
	// A restore empties the whole table, so the next suspend starts with free rows.
	for (const LimitRow &row : g_devs_bandwidth_info)
		ASSERT_STREQ(row.mac, "");
}

TEST_F(Bandwidth, SwitchWithoutRequestsReportsFour)
{
	api_test::set_devices({{31, mac_text(4, 1), "unlimited", 1}});
	// The state changes even when the switch reports PELORIX_NOT_FOUND; that result only says that
	// no write was sent.
	EXPECT_EQ(set_full_load_enable(0, 0), PELORIX_NOT_FOUND);  // nothing to suspend
	EXPECT_EQ(g_devs_bandwidth_enable, 0);
	EXPECT_EQ(set_full_load_enable(0, 1), PELORIX_NOT_FOUND);  // nothing saved
	EXPECT_EQ(g_devs_bandwidth_enable, 1);
	EXPECT_TRUE(sets().empty());

	// A saved device no longer listed loses its limit.
	api_test::set_devices({{32, mac_text(4, 2), "limited", 1, 2, 0, "", 8, 8}});
	ASSERT_EQ(set_full_load_enable(0, 0), PELORIX_OK);
	api_test::set_devices({{31, mac_text(4, 1), "unlimited", 1}});
	EXPECT_EQ(set_full_load_enable(0, 1), PELORIX_NOT_FOUND);
	// The one write is the zeroing from the suspend. The saved row is dropped although its device
	// was not there to get its 8 back.
	EXPECT_EQ(sets(), (std::vector<Request>{limit_set(32, 0, 0)}));
	EXPECT_STREQ(g_devs_bandwidth_info[0].mac, "");
}

TEST_F(Bandwidth, OtherStatesAreRefused)
{
	// A refused state is caught before the daemon is asked for anything and leaves the current
	// state as it was.
	EXPECT_EQ(set_full_load_enable(0, 3), PELORIX_RANGE);
	EXPECT_EQ(g_devs_bandwidth_enable, 1);
	EXPECT_TRUE(sim::requests().empty());
}

TEST_F(Bandwidth, RestoreMatchesSavedRowsOnly)
{
	// A device without a MAC text must not match the rows left empty.
	api_test::set_devices({{41, mac_text(5, 1), "a", 1, 2, 0, "", 16, 16}});
	ASSERT_EQ(set_full_load_enable(0, 0), PELORIX_OK);
	sim::reset();
	// The nameless device comes first, so comparing its empty MAC with a free row would show up as
	// an extra write. Device 41 is now listed without limits, so the 16s it gets can only come
	// from its saved row.
	api_test::set_devices({{42, "", "nameless", 1}, {41, mac_text(5, 1), "a", 1}});
	ASSERT_EQ(set_full_load_enable(0, 1), PELORIX_OK);
	EXPECT_EQ(sets(), (std::vector<Request>{limit_set(41, 16, 16)}));
}

TEST_F(Bandwidth, MoreLimitedDevicesThanRowsKeepTheirLimits)
{
	std::vector<Device> many;
	// Two devices more than the table can hold. Limits start at 1, so each device counts as
	// limited, even those whose figure is below 8 and reads back as 0.
	for (int n = 1; n <= PELORIX_LIMIT_ROWS + 2; n++)
		many.push_back({200 + n, mac_text(6, n), "d", 1, 2, 0, "", n, n});
	api_test::set_devices(many);
	sim::Output out = sim::capture([] { EXPECT_EQ(set_full_load_enable(0, 0), PELORIX_OK); });
	std::vector<Request> zeroed = sets();
	// Rows fill in list order and a device is zeroed only if it got a row; otherwise its limit
	// could not be given back. The MAC of the first one left out is printed.
	ASSERT_EQ(zeroed.size(), size_t(PELORIX_LIMIT_ROWS));
	EXPECT_EQ(zeroed.back(), limit_set(200 + PELORIX_LIMIT_ROWS, 0, 0));
	EXPECT_STREQ(g_devs_bandwidth_info[PELORIX_LIMIT_ROWS - 1].mac, mac_text(6, PELORIX_LIMIT_ROWS).c_str());
	EXPECT_NE(out.out.find(mac_text(6, PELORIX_LIMIT_ROWS + 1)), std::string::npos);

	api_test::Mac kept = mac_bytes(6, PELORIX_LIMIT_ROWS + 2);
	EXPECT_EQ(get_dev_us_max_bw(kept.b), uint64_t(PELORIX_LIMIT_ROWS + 2) >> 3);
}

TEST_F(Bandwidth, NoLimitIsWrittenWhileSuspended)
{
	// A setter racing the switches either lands before a suspend (and is
	// saved) or after a restore, never in between.
	api_test::set_devices({{51, mac_text(7, 1), "racer", 1, 2, 0, "", 80, 80}});
	api_test::Mac m = mac_bytes(7, 1);
	// The results are ignored because a refusal is expected whenever the setter meets a suspend.
	std::thread setter([&] {
		for (uint64_t n = 1; n <= 40; n++)
			set_dev_us_max_bw(m.b, n);
	});
	sim::capture([] {
		for (int i = 0; i < 20; i++) {
			set_full_load_enable(0, 0);
			set_full_load_enable(0, 1);
		}
	});
	setter.join();

	// The number of fields tells the writers apart: the switch sends two, the setter one. The
	// download limit stays at 80 and is restored as such, so a pair of zeros can only come from a
	// suspend.
	bool suspended = false;
	for (const Request &r : sets()) {
		if (r.fields.size() == 2)
			suspended = r.fields[0].value == "0" && r.fields[1].value == "0";
		else
			EXPECT_FALSE(suspended) << "limit written in full-load mode: " << r;
	}
}

} // namespace
