// Wi-Fi settings against the simulated daemon: what each read makes of the
// daemon's texts and exactly what each write sends.
#include "pelorix.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/state_builders.h"
#include "support/sim.h"
#include "support/switch_cases.h"

namespace {

using api_test::edit_field;
using api_test::i32;
using api_test::str;
using sim::Field;
using sim::Request;

// The object of network index n sits at position n - 1, so the order of the rows matters. Indices
// 1 and 2 are the main and guest network on 2.4 GHz, 3 and 4 the pair on 5 GHz; index 2 gives
// "dralod.wifi.1.ap.4", because the guest networks are numbered ap.4 and not ap.2.
const char *const ap_objects[] = {"dralod.wifi.1.ap.1", "dralod.wifi.1.ap.4",
				  "dralod.wifi.2.ap.1", "dralod.wifi.2.ap.4"};

// The request log is empty when a test starts, so a test can compare the whole log with what its
// calls should have sent. Tests that loop over cases call sim::reset() again for each case.
class Wifi : public ::testing::Test {
protected:
	void SetUp() override { sim::reset(); }
};

// Fields not named here start at zero: channel 0 counts as automatic and txpower 0 is no level, so
// neither trips a check unless a test sets it.
SsidCfg config(uint16_t index, const char *ssid, const char *key, uint8_t encrypt)
{
	SsidCfg cfg{};
	cfg.index = index;
	// strncpy pads the rest of the field with zeros but adds no terminator to a text as long as
	// the field. Callers pass shorter texts; tests that want an unterminated field fill it with
	// memset afterwards.
	strncpy(cfg.ssid, ssid, sizeof cfg.ssid);
	strncpy(cfg.key, key, sizeof cfg.key);
	cfg.encrypt = encrypt;
	cfg.enable = 1;
	return cfg;
}

// Keeps the "set" requests in the order they were sent. Writing a main network also reads its
// radio in between, and that "get" would otherwise shift the positions the tests look at.
std::vector<Request> writes()
{
	std::vector<Request> sets;
	for (const Request &r : sim::requests())
		if (r.method == "set")
			sets.push_back(r);
	return sets;
}

// ---- reads ----------------------------------------------------------------

TEST_F(Wifi, ReadsTheMainNetworkWithItsBridgeAddress)
{
	SsidCfg cfg;
	// With every byte at 0xEE, a field the read leaves alone shows up as a wrong value. Starting
	// from zeros would hide that for band, which is expected to be 0.
	memset(&cfg, 0xEE, sizeof cfg);
	sim::Output out = sim::capture([&] { EXPECT_EQ(get_wlan_cfg(&cfg, 1), PELORIX_OK); });

	EXPECT_EQ(cfg.index, 1);
	EXPECT_STREQ(cfg.ssid, "Norvane-4E20");
	EXPECT_STREQ(cfg.key, "tidal-heron-42");
	EXPECT_EQ(cfg.encrypt, PELORIX_ENCRYPT_WPAPSK);  // "wpa2psk" reads as 3
	const uint8_t bssid[6] = {0x0A, 0x7C, 0x19, 0x4E, 0x20, 0x10};
	EXPECT_EQ(memcmp(cfg.bssid, bssid, 6), 0);
	EXPECT_EQ(cfg.enable, 1);
	EXPECT_EQ(cfg.band, 0);
	EXPECT_EQ(cfg.txpower, 20);
	EXPECT_EQ(cfg.channel, 6);
	// Addresses are kept in network byte order, as inet_addr returns them.
	EXPECT_EQ(cfg.ipaddr, inet_addr("192.168.10.1"));
	EXPECT_EQ(cfg.netmask, inet_addr("255.255.255.0"));
	EXPECT_EQ(out.out, "[ DEBUG ][ get_rtl_ssid_info:829 ] get br0 ip : 192.168.10.1, mask : 255.255.255.0\n");
	// One read takes two requests, the network first and then its radio for channel and power. The
	// bridge address causes no daemon request.
	EXPECT_EQ(sim::requests(), (std::vector<Request>{
		{"dralod.wifi.1.ap.1", "get", {}}, {"dralod.wifi.1", "get", {}}}));
}

TEST_F(Wifi, GuestNetworksUseTheSecondBridge)
{
	SsidCfg cfg{};
	ASSERT_EQ(get_ssid_cfg(&cfg, 4), PELORIX_OK);
	EXPECT_STREQ(cfg.ssid, "Norvane-Guest-5G");
	EXPECT_EQ(cfg.band, 1);
	EXPECT_EQ(cfg.txpower, 20);  // level "1" on 5 GHz
	EXPECT_EQ(cfg.channel, 149);
	EXPECT_EQ(cfg.ipaddr, inet_addr("192.168.20.1"));

	ASSERT_EQ(get_ssid_cfg(&cfg, 2), PELORIX_OK);
	EXPECT_EQ(cfg.enable, 0);  // "no"
	EXPECT_EQ(cfg.encrypt, PELORIX_ENCRYPT_OPEN);
}

// Valid indices run from 1 to 4, so 0 and 5 are the nearest wrong ones. A null record gives the
// same status as a bad index, except in get_wlans_cfg, which answers PELORIX_FAIL and must leave
// count at 0.
TEST_F(Wifi, BadIndexOrRecordIsRefusedWithoutRequest)
{
	SsidCfg cfg{};
	EXPECT_EQ(get_wlan_cfg(&cfg, 0), PELORIX_BAD_INDEX);
	EXPECT_EQ(get_wlan_cfg(&cfg, 5), PELORIX_BAD_INDEX);
	EXPECT_EQ(get_wlan_cfg(nullptr, 1), PELORIX_BAD_INDEX);
	EXPECT_EQ(wifi_master_set(nullptr, 1), PELORIX_BAD_INDEX);
	EXPECT_EQ(set_ssid_guest_cfg(nullptr, 2), PELORIX_BAD_INDEX);
	uint16_t count = 0;
	EXPECT_EQ(get_wlans_cfg(nullptr, &count), PELORIX_FAIL);
	EXPECT_EQ(count, 0);
	EXPECT_TRUE(sim::requests().empty());
}

TEST_F(Wifi, AuthTextsReadAsSecurityCodes)
{
	// The match is exact and minds case: "OPEN" and the empty text end up as 6, like "wep". The
	// three WPA texts all read as 3, although the guest write has separate codes 4 and 5 for two
	// of them, so a code written as 4 does not come back as 4.
	const std::pair<const char *, uint8_t> cases[] = {
		{"open", 1}, {"share", 2}, {"wpapsk", 3}, {"wpa2psk", 3},
		{"wpapskwpa2psk", 3}, {"wep", 6}, {"", 6}, {"OPEN", 6},
	};
	for (const auto &[auth, code] : cases) {
		edit_field("dralod.wifi.1.ap.1", "auth", auth);
		SsidCfg cfg{};
		ASSERT_EQ(get_wlan_cfg(&cfg, 1), PELORIX_OK);
		EXPECT_EQ(cfg.encrypt, code) << '"' << auth << '"';
	}
}

TEST_F(Wifi, PowerLevelsReadAsDbmPerBand)
{
	struct Case {
		const char *level;
		uint16_t dbm_2g;
		uint16_t dbm_5g;
		bool complaint;
	};
	// The 5 GHz value is 3 dBm above the 2.4 GHz one at each valid level. The level is the number
	// the text begins with: "2dB" counts as 2 and gives 14 and 17, while "" and "x" count as 0 and
	// give 20 and 23. A number outside 0 to 2 gives 0 dBm and a complaint, yet the read still
	// succeeds.
	const Case cases[] = {
		{"0", 20, 23, false}, {"1", 17, 20, false}, {"2", 14, 17, false},
		{"", 20, 23, false}, {"x", 20, 23, false}, {"2dB", 14, 17, false},
		{"3", 0, 0, true}, {"7", 0, 0, true}, {"-1", 0, 0, true},
	};
	for (const Case &c : cases) {
		// Index 1 takes its power from the first radio and index 3 from the second, so both are
		// edited before the two reads.
		edit_field("dralod.wifi.1", "txpower", c.level);
		edit_field("dralod.wifi.2", "txpower", c.level);
		SsidCfg g{}, a{};
		// A failing ASSERT in here leaves just the lambda; the checks below still run for this
		// case.
		sim::Output out = sim::capture([&] {
			ASSERT_EQ(get_wlan_cfg(&g, 1), PELORIX_OK);
			ASSERT_EQ(get_wlan_cfg(&a, 3), PELORIX_OK);
		});
		EXPECT_EQ(g.txpower, c.dbm_2g) << c.level;
		EXPECT_EQ(a.txpower, c.dbm_5g) << c.level;
		bool complained = out.out.find("transmit power level error\n") != std::string::npos;
		EXPECT_EQ(complained, c.complaint) << c.level;
	}
}

TEST_F(Wifi, LongDaemonKeyIsCutToTheField)
{
	const std::string key(40, 'k');
	edit_field("dralod.wifi.1.ap.1", "key", key);
	SsidCfg cfg{};
	ASSERT_EQ(get_wlan_cfg(&cfg, 1), PELORIX_OK);
	// The key field has 32 bytes, which leaves 31 characters and the terminator of the 40 the
	// daemon sends. The ssid and encrypt checks below show that the long key did not spill into
	// other fields.
	EXPECT_EQ(std::string(cfg.key), key.substr(0, 31));
	EXPECT_STREQ(cfg.ssid, "Norvane-4E20");
	EXPECT_EQ(cfg.encrypt, 0 + PELORIX_ENCRYPT_WPAPSK);
}

TEST_F(Wifi, BothBandsAreReadIntoPackedEntries)
{
	WlanBandCfg bands[2];
	memset(bands, 0xEE, sizeof bands);
	uint16_t count = 0;
	ASSERT_EQ(get_wlans_cfg(bands, &count), PELORIX_OK);
	EXPECT_EQ(count, 2);
	const char *const ssids[2][2] = {{"Norvane-4E20", "Norvane-Guest"},
					 {"Norvane-4E20-5G", "Norvane-Guest-5G"}};
	for (int b = 0; b < 2; b++) {
		EXPECT_EQ(bands[b].count, 2);
		for (int n = 0; n < 2; n++) {
			SsidCfg cfg;
			// Copying the bytes out gives an aligned record, whatever offset the entry has inside
			// bands. The gtest macros bind their arguments by reference, which needs that
			// alignment.
			memcpy(&cfg, &bands[b].ssid[n], sizeof cfg);
			// Indices run through the bands in turn: band 0 holds 1 and 2, band 1 holds 3 and 4.
			// For b = 1 and n = 0 this gives 2 + 0 + 1 = 3.
			EXPECT_EQ(cfg.index, 2 * b + n + 1);
			EXPECT_STREQ(cfg.ssid, ssids[b][n]);
			EXPECT_EQ(cfg.band, b);
		}
	}
}

TEST_F(Wifi, BandActivityNeedsAnActiveDeviceOnThatBand)
{
	// Bands are counted from 1 here, whereas the band field of SsidCfg counts from 0. An unknown
	// band reads as inactive and not as an error.
	EXPECT_EQ(get_wifi_module_status(1), 1);
	EXPECT_EQ(get_wifi_module_status(2), 1);
	EXPECT_EQ(get_wifi_module_status(0), 0);
	EXPECT_EQ(get_wifi_module_status(3), 0);
	// Every call reads the device list once, a band it does not know too.
	const Request list = {"dralod.laninfo", "list", {}};
	EXPECT_EQ(sim::requests(), (std::vector<Request>{list, list, list, list}));

	// Only devices on 2.4 GHz whose active is not 1, and a 5 GHz one whose
	// band text merely begins with "5G".
	api_test::edit_state([](cJSON *root) {
		cJSON *devices = api_test::member(root, "dralod.laninfo");
		cJSON *dev;
		cJSON_ArrayForEach(dev, devices) {
			const char *band = cJSON_GetObjectItem(dev, "band")->valuestring;
			if (strcmp(band, "2.4G") == 0)
				api_test::put(dev, "active", 2LL);  // only 1 counts
			// band points into the device's own JSON, so replacing that member has to come after
			// the last comparison that uses the old text.
			if (strcmp(band, "5G") == 0)
				api_test::put(dev, "band", "5GHz");
		}
	});
	// No 2.4 GHz device has active at 1 any more, so that band turns inactive. The 5 GHz band
	// stays active because "5GHz" still matches by its beginning.
	EXPECT_EQ(get_wifi_module_status(1), 0);
	EXPECT_EQ(get_wifi_module_status(2), 1);
}

// ---- switches -------------------------------------------------------------

TEST_F(Wifi, RadioAndWpsSwitchesSendOnOff)
{
	// A row with std::nullopt expects no request to go out. The two switches refuse a value above
	// 1 with different statuses: PELORIX_RANGE for the radio, PELORIX_REFUSED for WPS.
	const api_test::SwitchCase cases[] = {
		{set_wifi_radio_switch, 1, PELORIX_OK, Request{"dralod.wifi", "set", {str("wifiswitch", "on")}}},
		{set_wifi_radio_switch, 0, PELORIX_OK, Request{"dralod.wifi", "set", {str("wifiswitch", "off")}}},
		{set_wifi_radio_switch, 2, PELORIX_RANGE, std::nullopt},
		{set_wps_switch, 1, PELORIX_OK, Request{"dralod.wifi", "set", {str("wpsswitch", "on")}}},
		{set_wps_switch, 0, PELORIX_OK, Request{"dralod.wifi", "set", {str("wpsswitch", "off")}}},
		{set_wps_switch, 2, PELORIX_REFUSED, std::nullopt},
	};
	api_test::expect_switch_cases(cases);
}

TEST_F(Wifi, SwitchesReadOffOnlyFromOff)
{
	// Just the exact text "off" reads as 0; an empty text and "OFF" both count as on.
	const std::pair<const char *, uint8_t> cases[] = {
		{"off", 0}, {"on", 1}, {"", 1}, {"OFF", 1},
	};
	for (const auto &[text, on] : cases) {
		edit_field("dralod.wifi", "wifiswitch", text);
		edit_field("dralod.wifi", "wpsswitch", text);
		// 0xEE is neither 0 nor 1, so an output that was never written fails in every row.
		uint8_t radio = 0xEE, wps = 0xEE;
		EXPECT_EQ(get_wifi_radio_switch(&radio), PELORIX_OK);
		EXPECT_EQ(get_wps_switch(&wps), PELORIX_OK);
		EXPECT_EQ(radio, on) << text;
		EXPECT_EQ(wps, on) << text;
	}
}

TEST_F(Wifi, SsidSwitchNamesTheNetwork)
{
	// Any-value handling differs from the radio and WPS switches: 7 is accepted here and sent as
	// "yes", where those refuse 2. The index picks the object and also goes out as the ssidindex
	// field.
	ASSERT_EQ(set_ssid_switch(3, 7), PELORIX_OK);
	ASSERT_EQ(set_ssid_switch(2, 0), PELORIX_OK);
	EXPECT_EQ(sim::requests(), (std::vector<Request>{
		{"dralod.wifi.2.ap.1", "set", {i32("ssidindex", 3), str("enable", "yes")}},
		{"dralod.wifi.1.ap.4", "set", {i32("ssidindex", 2), str("enable", "no")}}}));

	uint8_t on = 0xEE;
	ASSERT_EQ(get_ssid_switch(2, &on), PELORIX_OK);
	EXPECT_EQ(on, 0);
	ASSERT_EQ(get_ssid_switch(1, &on), PELORIX_OK);
	EXPECT_EQ(on, 1);

	// Drops the requests logged above, so the empty log at the end speaks for the two refused
	// calls alone.
	sim::reset();
	on = 0xEE;
	sim::Output out = sim::capture([&] {
		EXPECT_EQ(get_ssid_switch(5, &on), PELORIX_BAD_INDEX);
		EXPECT_EQ(set_ssid_switch(0, 1), PELORIX_BAD_INDEX);
	});
	EXPECT_EQ(out.out, "ssidindex error\nssidindex error\n");
	// A refused read leaves the caller's value as it was.
	EXPECT_EQ(on, 0xEE);
	EXPECT_TRUE(sim::requests().empty());
}

// ---- writes ---------------------------------------------------------------

TEST(ChannelChecking, MainNetworksOnly)
{
	struct Case {
		int32_t channel;
		uint32_t index;
		int32_t result;
	};
	// There are three results: 0 for an allowed channel, -1 for a refused one and 1 for an index
	// that is not a main network. Channel 165 gives -1 on index 3 but 1 on index 2, so a caller
	// must not take every nonzero result for an error; set_ssid_cfg accepts 165 on a guest
	// network.
	const Case cases[] = {
		{0, 1, 0}, {13, 1, 0}, {14, 1, -1}, {-1, 1, -1},
		{0, 3, 0}, {36, 3, 0}, {48, 3, 0}, {149, 3, 0}, {161, 3, 0},
		{165, 3, -1}, {6, 3, -1}, {52, 3, -1},
		{165, 2, 1}, {165, 4, 1}, {165, 0, 1}, {165, 5, 1},
	};
	for (const Case &c : cases)
		EXPECT_EQ(channel_checking(c.channel, c.index), c.result) << c.channel << " on " << c.index;
}

TEST_F(Wifi, SetSsidCfgChecksInOrder)
{
	// Rows with two faults pin the order of the checks. Statuses alone can't always tell: share
	// with channel 14 gives PELORIX_RANGE either way, but the missing channel message shows that
	// share was refused first. Index 0 with an empty ssid gives PELORIX_BAD_INDEX, so the index is
	// checked before the ssid.
	struct Case {
		const char *what;
		SsidCfg cfg;
		pelorix_status status;
		bool channel_error;
	};
	// Takes the record by value, so each row changes its own copy and wpa stays as it is.
	auto with = [](SsidCfg c, auto change) { change(c); return c; };
	// This base passes every check, so a row fails solely by what it changes.
	const SsidCfg wpa = config(1, "Home", "12345678", PELORIX_ENCRYPT_WPAPSK);
	const Case cases[] = {
		{"index 0 before an empty ssid", with(wpa, [](SsidCfg &c) { c.index = 0; c.ssid[0] = 0; }), PELORIX_BAD_INDEX, false},
		{"index 5", with(wpa, [](SsidCfg &c) { c.index = 5; }), PELORIX_BAD_INDEX, false},
		{"empty ssid before share", with(wpa, [](SsidCfg &c) { c.ssid[0] = 0; c.encrypt = PELORIX_ENCRYPT_SHARE; }), PELORIX_RANGE, false},
		{"64 characters, unterminated", with(wpa, [](SsidCfg &c) { memset(c.ssid, 's', 64); }), PELORIX_RANGE, false},
		{"share on 2.4 GHz main", with(wpa, [](SsidCfg &c) { c.encrypt = PELORIX_ENCRYPT_SHARE; }), PELORIX_RANGE, false},
		{"share on 2.4 GHz guest", with(wpa, [](SsidCfg &c) { c.index = 2; c.encrypt = PELORIX_ENCRYPT_SHARE; }), PELORIX_RANGE, false},
		{"share on 5 GHz main", with(wpa, [](SsidCfg &c) { c.index = 3; c.encrypt = PELORIX_ENCRYPT_SHARE; }), PELORIX_RANGE, false},
		{"share on 5 GHz guest", with(wpa, [](SsidCfg &c) { c.index = 4; c.encrypt = PELORIX_ENCRYPT_SHARE; }), PELORIX_RANGE, false},
		{"share before the channel", with(wpa, [](SsidCfg &c) { c.encrypt = PELORIX_ENCRYPT_SHARE; c.channel = 14; }), PELORIX_RANGE, false},
		{"7-character key before the channel", with(wpa, [](SsidCfg &c) { strcpy(c.key, "1234567"); c.channel = 14; }), PELORIX_RANGE, false},
		{"32-character key, unterminated", with(wpa, [](SsidCfg &c) { memset(c.key, 'k', 32); }), PELORIX_RANGE, false},
		{"channel 14 on 2.4 GHz", with(wpa, [](SsidCfg &c) { c.channel = 14; }), PELORIX_RANGE, true},
		{"channel 165 on 5 GHz", with(wpa, [](SsidCfg &c) { c.index = 3; c.channel = 165; }), PELORIX_RANGE, true},
	};
	for (const Case &c : cases) {
		sim::reset();
		sim::Output out = sim::capture([&] { EXPECT_EQ(set_ssid_cfg(c.cfg), c.status) << c.what; });
		EXPECT_EQ(out.err, c.channel_error ? "[ ERROR ][ set_ssid_cfg:2150 ] channel is error\n" : "") << c.what;
		EXPECT_TRUE(sim::requests().empty()) << c.what;
	}
}

TEST_F(Wifi, SetSsidCfgWritesWhatPassesTheChecks)
{
	auto with = [](SsidCfg c, auto change) { change(c); return c; };
	const SsidCfg wpa = config(1, "Home", "12345678", PELORIX_ENCRYPT_WPAPSK);
	// These rows sit just inside the limits: 63 and 31 characters leave one byte for the
	// terminator in fields of 64 and 32. The two-character key passes because code 4 is not held
	// to the 8-character minimum that applies to PELORIX_ENCRYPT_WPAPSK.
	const std::pair<const char *, SsidCfg> cases[] = {
		{"63-character ssid", with(wpa, [](SsidCfg &c) { memset(c.ssid, 's', 63); c.ssid[63] = 0; })},
		{"31-character key", with(wpa, [](SsidCfg &c) { memset(c.key, 'k', 31); c.key[31] = 0; })},
		{"wpa2psk with a short key", with(wpa, [](SsidCfg &c) { c.index = 2; c.encrypt = 4; strcpy(c.key, "ab"); })},
		{"guest networks are not channel-checked", with(wpa, [](SsidCfg &c) { c.index = 4; c.channel = 165; })},
		{"automatic channel on 2.4 GHz", with(wpa, [](SsidCfg &c) { c.channel = 0; })},
		{"automatic channel on 5 GHz", with(wpa, [](SsidCfg &c) { c.index = 3; c.channel = 0; })},
	};
	for (const auto &[what, cfg] : cases) {
		sim::reset();
		EXPECT_EQ(set_ssid_cfg(cfg), 0) << what;
		std::vector<Request> sets = writes();
		ASSERT_FALSE(sets.empty()) << what;
		EXPECT_EQ(sets[0].object, ap_objects[cfg.index - 1]) << what;
		// The main networks also write their radio.
		EXPECT_EQ(sets.size(), cfg.index % 2 ? 2u : 1u) << what;
	}
}

TEST_F(Wifi, MasterSetWritesTheNetworkThenEchoesTheRadio)
{
	SsidCfg cfg = config(3, "Attic", "correct-horse", PELORIX_ENCRYPT_WPAPSK);
	cfg.channel = 44;
	cfg.txpower = PELORIX_TXPOWER_HIGH;
	// Turning off a main network reaches further than the network itself: the expected requests
	// below send "no" to its radio too.
	cfg.enable = 0;
	// Bandwidth, load and mode have no counterpart set in cfg. Giving the radio distinct values
	// first shows that the write sends back what its own read returned.
	api_test::edit_state([](cJSON *root) {
		cJSON *radio = api_test::member(root, "dralod.wifi.2");
		api_test::put(radio, "bandwidth", 2LL);
		api_test::put(radio, "load", "57");
		api_test::put(radio, "mode", "anac");
	});
	ASSERT_EQ(wifi_master_set(&cfg, 3), PELORIX_OK);
	// The radio has to be read between the two writes, since its second "set" is built from that
	// answer. The channel goes out twice, as channel and as curchannel.
	EXPECT_EQ(sim::requests(), (std::vector<Request>{
		{"dralod.wifi.2.ap.1", "set",
		 {str("enable", "no"), str("ssid", "Attic"), str("key", "correct-horse"), str("auth", "wpapsk")}},
		{"dralod.wifi.2", "get", {}},
		{"dralod.wifi.2", "set",
		 {i32("channel", 44), i32("curchannel", 44), str("enable", "no"), i32("bandwidth", 2),
		  str("load", "57"), str("mode", "anac"), str("txpower", "0")}}}));
}

TEST_F(Wifi, MasterSetSendsTxpowerOnlyForLevels)
{
	// Levels run the opposite way to the daemon's: the text sent is 3 minus the level, so 1
	// becomes "2" and 3 becomes "0". Anything else sends no txpower. That includes 20, a dBm value
	// as a read returns it, so a record read and written back leaves the power out.
	const std::pair<uint16_t, const char *> cases[] = {
		{1, "2"}, {2, "1"}, {3, "0"}, {0, nullptr}, {4, nullptr}, {20, nullptr},
	};
	for (const auto &[level, sent] : cases) {
		sim::reset();
		SsidCfg cfg = config(1, "Home", "", PELORIX_ENCRYPT_OPEN);
		cfg.channel = 6;
		cfg.txpower = level;
		ASSERT_EQ(wifi_master_set(&cfg, 1), PELORIX_OK);
		// Fields are compared in order, which is why the optional txpower is appended last.
		// Bandwidth, load and mode are the radio's values in the simulated state.
		std::vector<Field> radio = {
			i32("channel", 6), i32("curchannel", 6), str("enable", "yes"), i32("bandwidth", 1),
			str("load", "23"), str("mode", "bgn")};
		if (sent)
			radio.push_back(str("txpower", sent));
		std::vector<Request> sets = writes();
		ASSERT_EQ(sets.size(), 2u) << level;
		EXPECT_EQ(sets[0].fields, (std::vector<Field>{
			str("enable", "yes"), str("ssid", "Home"), str("key", ""), str("auth", "open")})) << level;
		EXPECT_EQ(sets[1], (Request{"dralod.wifi.1", "set", radio})) << level;
	}
}

TEST_F(Wifi, MasterSetOmitsAuthItCannotWrite)
{
	// For a main network these codes have no text to send, including 2, 4 and 5, which the guest
	// write does know. The call prints a message, leaves auth out, writes the rest and still
	// returns PELORIX_OK.
	for (uint8_t code : {2, 4, 5, 6, 0}) {
		sim::reset();
		SsidCfg cfg = config(1, "Home", "12345678", code);
		sim::Output out = sim::capture([&] { EXPECT_EQ(wifi_master_set(&cfg, 1), PELORIX_OK); });
		EXPECT_EQ(out.out, "ssidcfg->encrypyt error\n") << int(code);
		std::vector<Request> sets = writes();
		ASSERT_EQ(sets.size(), 2u);
		EXPECT_EQ(sets[0].fields, (std::vector<Field>{
			str("enable", "yes"), str("ssid", "Home"), str("key", "12345678")})) << int(code);
	}

	sim::reset();
	// The index argument decides, not cfg.index, which is a valid 1 here. The auth message comes
	// before the index message, so the fields are built before the index is checked.
	SsidCfg cfg = config(1, "Home", "12345678", 4);
	sim::Output out = sim::capture([&] { EXPECT_EQ(wifi_master_set(&cfg, 0), PELORIX_BAD_INDEX); });
	EXPECT_EQ(out.out, "ssidcfg->encrypyt error\nssidindex error\n");
	EXPECT_TRUE(sim::requests().empty());
}

TEST_F(Wifi, GuestSetWritesEveryAuthText)
{
	const std::pair<uint8_t, const char *> cases[] = {
		{1, "open"}, {2, "share"}, {3, "wpapsk"}, {4, "wpa2psk"}, {5, "wpapskwpa2psk"},
		{0, nullptr}, {6, nullptr},
	};
	for (const auto &[code, auth] : cases) {
		sim::reset();
		SsidCfg cfg = config(4, "Visitors", "guest-key", code);
		cfg.enable = 0;
		cfg.channel = 165;  // neither checked nor sent for a guest network
		cfg.txpower = 3;
		sim::Output out = sim::capture([&] { EXPECT_EQ(set_ssid_guest_cfg(&cfg, 4), PELORIX_OK); });
		std::vector<Field> fields = {str("enable", "no"), str("ssid", "Visitors"), str("key", "guest-key")};
		if (auth)
			fields.push_back(str("auth", auth));
		// The whole log is compared, so this also shows that a guest write neither reads nor
		// writes the radio.
		EXPECT_EQ(sim::requests(), (std::vector<Request>{{"dralod.wifi.2.ap.4", "set", fields}})) << int(code);
		EXPECT_EQ(out.out, auth ? "" : "ssidcfg->encrypyt error\n") << int(code);
	}
}

TEST_F(Wifi, GuestSetRefusesABadIndexAfterBuilding)
{
	// Code 9 has no auth text and index 9 no network, so both messages appear, in the order the
	// two are handled. The valid cfg.index of 2 does not rescue the call.
	SsidCfg cfg = config(2, "Visitors", "", 9);
	sim::Output out = sim::capture([&] { EXPECT_EQ(set_ssid_guest_cfg(&cfg, 9), PELORIX_BAD_INDEX); });
	EXPECT_EQ(out.out, "ssidcfg->encrypyt error\nssidindex error\n");
	EXPECT_TRUE(sim::requests().empty());
}

TEST_F(Wifi, UnterminatedTextsAreCutToTheirFields)
{
	SsidCfg cfg = config(2, "", "", PELORIX_ENCRYPT_OPEN);
	// Filling every byte leaves no terminator, so the write has to stop at the field's end by
	// itself. It sends 63 and 31 characters, whereas set_ssid_cfg refuses such texts with
	// PELORIX_RANGE.
	memset(cfg.ssid, 's', sizeof cfg.ssid);
	memset(cfg.key, 'k', sizeof cfg.key);
	ASSERT_EQ(set_ssid_guest_cfg(&cfg, 2), PELORIX_OK);
	EXPECT_EQ(sim::requests(), (std::vector<Request>{{"dralod.wifi.1.ap.4", "set",
		{str("enable", "yes"), str("ssid", std::string(63, 's')), str("key", std::string(31, 'k')),
		 str("auth", "open")}}}));
}

} // namespace
