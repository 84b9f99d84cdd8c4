// get_adj_wifi_devs against the simulated daemon's neighbour list: the band
// parts, strongest first with the tie rule, empty entries, the 128-entry
// work arrays and the count rule.
#include "pelorix.h"

#include "support/sim.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Lets unique_ptr release a whole cJSON tree, so the parsed state is also freed when a later step
// in seed() throws.
struct JsonFree {
	void operator()(cJSON *j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonFree>;

// One entry to seed. Its position in the list is its identity, because seed() derives the BSSID
// from that position and the expectations name neighbours by it.
struct Neighbour {
	std::string band;
	std::string ssid;
	int rssi;
};

// A distinct BSSID for the n-th neighbour of a test.
std::string bssid_text(size_t n)
{
	// Seventeen characters and the NUL: n = 129 gives "02:00:5E:00:00:81".
	char text[18];
	std::snprintf(text, sizeof text, "02:00:5E:%02X:%02X:%02X", unsigned(n >> 16 & 0xff),
		      unsigned(n >> 8 & 0xff), unsigned(n & 0xff));
	return text;
}

// The same address as bssid_text(n), in the six bytes a record holds. The two must change
// together, or no seeded neighbour matches its record.
std::array<uint8_t, 6> bssid_bytes(size_t n)
{
	return {0x02, 0x00, 0x5e, uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
}

// Replaces the daemon's neighbour list; neighbour n gets bssid_text(n).
void seed(const std::vector<Neighbour> &list)
{
	// The rest of the daemon's state goes back as it was read; just the neighbour list is
	// exchanged.
	Json state(cJSON_Parse(sim::state().c_str()));
	if (!state)
		throw std::runtime_error("daemon state is not JSON");
	cJSON *array = cJSON_CreateArray();
	for (size_t n = 0; n < list.size(); n++) {
		cJSON *e = cJSON_CreateObject();
		cJSON_AddStringToObject(e, "band", list[n].band.c_str());
		cJSON_AddStringToObject(e, "ssid", list[n].ssid.c_str());
		cJSON_AddStringToObject(e, "bssid", bssid_text(n).c_str());
		cJSON_AddStringToObject(e, "networktype", "infra");
		cJSON_AddNumberToObject(e, "channel", list[n].band == "2.4G" ? 6 : 36);
		cJSON_AddNumberToObject(e, "rssi", list[n].rssi);
		cJSON_AddStringToObject(e, "standard", "bgn");
		// The array owns the entry from here on, and the state tree owns the array once it is put
		// in below, so neither is freed by hand.
		cJSON_AddItemToArray(array, e);
	}
	// cJSON replaces an existing member and adds none, so the state must already hold this key.
	cJSON_ReplaceItemInObjectCaseSensitive(state.get(), "dralod.neighbourinfo", array);
	// The printed text comes from cJSON's allocator and has to go back through cJSON_free, not
	// delete.
	std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(state.get()),
							  cJSON_free);
	sim::set_state(text.get());
}

// Bytes the caller put in every record before the call, so untouched
// records and the never-written last SSID byte show.
constexpr uint8_t filler = 0x5a;

struct Result {
	int32_t status;
	uint16_t count;
	std::array<AdjWifiDev, PELORIX_ADJ_WIFI_MAX> devs;
};

Result call()
{
	Result r;
	std::memset(r.devs.data(), filler, sizeof r.devs);
	// No valid count is this large, so a call that succeeds without writing the count is noticed.
	r.count = 0xbeef;
	r.status = get_adj_wifi_devs(r.devs.data(), &r.count);
	return r;
}

AdjWifiDev untouched()
{
	AdjWifiDev d;
	std::memset(&d, filler, sizeof d);
	return d;
}

// Compares whole records, so a single byte written anywhere in them fails the test.
void expect_all_untouched(const Result &r)
{
	AdjWifiDev clean = untouched();
	for (size_t i = 0; i < r.devs.size(); i++)
		EXPECT_EQ(std::memcmp(&r.devs[i], &clean, sizeof clean), 0) << "record " << i;
}

// The record a neighbour must produce: ssid cut to 63 and NUL-padded up to
// byte 62, byte 63 as the caller left it.
AdjWifiDev record(const std::string &ssid, uint32_t signal, size_t n)
{
	// Starting from the filler makes each byte not set below an expectation that the call left it
	// alone.
	AdjWifiDev d = untouched();
	std::memset(d.ssid, 0, sizeof d.ssid - 1);
	// A 70-character name gives 63 characters followed by the filler byte, so the field then holds
	// no NUL at all.
	std::memcpy(d.ssid, ssid.data(), std::min(ssid.size(), sizeof d.ssid - 1));
	d.signal = signal;
	auto mac = bssid_bytes(n);
	std::memcpy(d.bssid, mac.data(), mac.size());
	return d;
}

std::string show(const AdjWifiDev &d)
{
	char head[96];
	uint32_t signal;
	// Copied out by offset, so the read does not depend on how the record is aligned.
	std::memcpy(&signal, reinterpret_cast<const char *>(&d) + offsetof(AdjWifiDev, signal),
		    sizeof signal);
	std::snprintf(head, sizeof head, "signal %u bssid %02x:%02x:%02x:%02x:%02x:%02x ssid ",
		      signal, d.bssid[0], d.bssid[1], d.bssid[2], d.bssid[3], d.bssid[4], d.bssid[5]);
	// strnlen stops at the end of the field, which a name cut to 63 does not terminate.
	return head + std::string(d.ssid, strnlen(d.ssid, sizeof d.ssid));
}

// Which neighbour (by position in the seeded list) lands in each record.
struct Expect {
	// In each case here this is 15 plus the filled records of the other part: three 2.4 GHz
	// neighbours alone give 15, three in the other part give 18.
	uint16_t count;
	std::vector<size_t> first;  // records 0.. of the 2.4 GHz part
	std::vector<size_t> other;  // records 15.. of the other part
};

// Seeds the list, makes one call and compares all records byte for byte, those that must stay
// untouched included.
void check(const std::vector<Neighbour> &list, const Expect &want, const std::string &what)
{
	SCOPED_TRACE(what);
	seed(list);
	Result r = call();
	ASSERT_EQ(r.status, 0);
	EXPECT_EQ(r.count, want.count);
	for (size_t i = 0; i < PELORIX_ADJ_WIFI_MAX; i++) {
		// Record 17 is entry 2 of the other part when each band has 15 records.
		size_t part = i < PELORIX_ADJ_WIFI_PER_BAND ? i : i - PELORIX_ADJ_WIFI_PER_BAND;
		const std::vector<size_t> &picks = i < PELORIX_ADJ_WIFI_PER_BAND ? want.first : want.other;
		AdjWifiDev expect = untouched();
		if (part < picks.size()) {
			const Neighbour &n = list[picks[part]];
			// The BSSID comes from the list position, so a swap of two neighbours with equal
			// strength still shows.
			expect = record(n.ssid, static_cast<uint32_t>(std::abs(n.rssi)), picks[part]);
		}
		EXPECT_EQ(std::memcmp(&r.devs[i], &expect, sizeof expect), 0)
			<< "record " << i << "\n  got  " << show(r.devs[i]) << "\n  want " << show(expect);
	}
}

class Neighbours : public ::testing::Test {
protected:
	void SetUp() override { sim::reset(); }
};

TEST_F(Neighbours, Selection)
{
	std::vector<Neighbour> twenty_5g;
	std::vector<size_t> strongest_5g;
	// rssi -31, -50, -32, -49, ...: the strongest 15 are -31..-45.
	for (int k = 0; k < 20; k++)
		twenty_5g.push_back({"5G", "five-" + std::to_string(k), k % 2 ? -(50 - k / 2) : -(31 + k / 2)});
	// Each strength from -31 to -50 occurs once. Even positions hold -31 to -40 and odd ones -50
	// to -41, so the expected order is 0, 2, ... 18, then 19, 17, 15, 13, 11.
	for (int s = 31; s <= 45; s++)
		for (size_t n = 0; n < twenty_5g.size(); n++)
			if (twenty_5g[n].rssi == -s)
				strongest_5g.push_back(n);

	struct Case {
		const char *what;
		std::vector<Neighbour> list;
		Expect want;
	};
	// The leading run of "2.4G" entries forms the first part; the first entry with another band
	// and all after it form the other part, whatever their band. A part is cut at rssi 0 before it
	// is sorted, so "c" at -40 is lost behind the empty entry. The tie order is that of swapping
	// the strongest into place: with -40, -40, -30, entry 2 trades places with entry 0, which
	// gives 2, 1, 0.
	const Case cases[] = {
		{"three 2.4 GHz, none other",
		 {{"2.4G", "far", -70}, {"2.4G", "near", -40}, {"2.4G", "mid", -55}},
		 {15, {1, 2, 0}, {}}},
		{"twenty 5 GHz, none 2.4 GHz", twenty_5g, {30, {}, strongest_5g}},
		{"rssi 0 ends the part",
		 {{"2.4G", "a", -70}, {"2.4G", "empty", 0}, {"2.4G", "c", -40}},
		 {15, {0}, {}}},
		{"ties around a stronger one",
		 {{"2.4G", "first40", -40}, {"2.4G", "second40", -40}, {"2.4G", "thirty", -30}},
		 {15, {2, 1, 0}, {}}},
		{"ties alone stay as listed",
		 {{"5G", "first40", -40}, {"5G", "second40", -40}, {"5G", "fifty", -50}},
		 {18, {}, {0, 1, 2}}},
		{"first band not 2.4G sends every one to the other part",
		 {{"5G", "a", -60}, {"2.4G", "b", -50}, {"2.4G", "c", -40}},
		 {18, {}, {2, 1, 0}}},
		{"both parts; a late 2.4G counts for the other part",
		 {{"2.4G", "a", -61}, {"2.4G", "b", -41}, {"5G", "c", -72}, {"2.4G", "d", -33}, {"5G", "e", -52}},
		 {18, {1, 0}, {3, 4, 2}}},
		{"positive rssi is taken by its absolute value",
		 {{"2.4G", "plus", 45}, {"2.4G", "minus", -44}},
		 {15, {1, 0}, {}}},
		{"band compared exactly",
		 {{"2.4G", "a", -50}, {"2.4GHz", "b", -40}},
		 {16, {0}, {1}}},
		{"long ssid cut to 63", {{"2.4G", std::string(70, 's'), -50}}, {15, {0}, {}}},
		{"empty list", {}, {15, {}, {}}},
	};
	for (const Case &c : cases)
		check(c.list, c.want, c.what);
}

TEST_F(Neighbours, OnlyFirst128OfEachPartCount)
{
	// 130 per band; the two past 128 on each band are the strongest and must
	// neither appear nor spill into the other part.
	std::vector<Neighbour> list;
	// Positions 0 to 129 are 2.4 GHz and 130 to 259 are 5 GHz. Within a band the first 128 fall
	// from -40 to -167, and the last two are -10 and -11.
	for (const char *band : {"2.4G", "5G"})
		for (int k = 0; k < 130; k++)
			list.push_back({band, std::string(band) + "-" + std::to_string(k), k < 128 ? -(40 + k) : -(10 + k % 2)});
	std::vector<size_t> first, other;
	// The strongest 15 of the first 128 are simply the first 15 listed, -40 to -54.
	for (size_t k = 0; k < PELORIX_ADJ_WIFI_PER_BAND; k++) {
		first.push_back(k);
		other.push_back(130 + k);
	}
	check(list, {30, first, other}, "130 per band");
}

TEST_F(Neighbours, AsksTheDaemonOnce)
{
	seed({{"2.4G", "a", -50}});
	Result r = call();
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(sim::requests(), (std::vector<sim::Request>{{"dralod.neighbourinfo", "get", {}}}));
}

TEST_F(Neighbours, MissingFieldsAreEmpty)
{
	// rssi missing is 0: an empty entry that ends the part at once.
	sim::fault({.object = "dralod.neighbourinfo", .kind = sim::FaultKind::Missing,
		    .fields = {"rssi"}});
	// Both seeded strengths are non-zero, so the empty result can come from the fault alone.
	seed({{"2.4G", "a", -50}, {"5G", "b", -40}});
	Result r = call();
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.count, 15);
	expect_all_untouched(r);
}

TEST_F(Neighbours, InvalidListGivesEmptyParts)
{
	// One string among the tables makes the whole array invalid.
	seed({{"2.4G", "a", -50}});
	sim::fault({.object = "dralod.neighbourinfo", .kind = sim::FaultKind::NonTable});
	Result r = call();
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.count, 15);
	expect_all_untouched(r);
}

TEST_F(Neighbours, NullArguments)
{
	AdjWifiDev devs[PELORIX_ADJ_WIFI_MAX] = {};
	uint16_t count = 7;
	EXPECT_EQ(get_adj_wifi_devs(nullptr, &count), 1);
	EXPECT_EQ(count, 7);
	EXPECT_EQ(get_adj_wifi_devs(devs, nullptr), 1);
	// Bad arguments must be refused before the daemon is asked.
	EXPECT_TRUE(sim::requests().empty());
}

TEST_F(Neighbours, ConcurrentCallsSeeTheWholeAnswer)
{
	// Ten neighbours in each part, so the count is 25 and both parts have filled and untouched
	// records.
	std::vector<Neighbour> list;
	for (int k = 0; k < 20; k++)
		list.push_back({k < 10 ? "2.4G" : "5G", "n" + std::to_string(k), -(30 + k)});
	seed(list);
	Result alone = call();
	std::vector<Result> results(4);
	std::vector<std::thread> threads;
	// Each thread writes its own element of a vector that is not resized meanwhile, so no lock is
	// needed.
	for (Result &r : results)
		threads.emplace_back([&r] {
			for (int round = 0; round < 5; round++) {
				r = call();
				// A failed result is kept for the checks after the join instead of being
				// overwritten by the next round.
				if (r.status)
					return;
			}
		});
	for (std::thread &t : threads)
		t.join();
	for (const Result &r : results) {
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.count, alone.count);
		EXPECT_EQ(std::memcmp(r.devs.data(), alone.devs.data(), sizeof alone.devs), 0);
	}
}

} // namespace
