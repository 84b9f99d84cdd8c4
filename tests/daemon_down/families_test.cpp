// With no daemon: reads fail and leave the caller's outputs alone, lists
// read as empty, writes report the failed request.
#include "pelorix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/bytes.h"
#include "support/capture.h"

namespace {

using api_test::all_bytes;

constexpr uint8_t untouched = 0xEE;
// The same address as the text 02D099000001 that is passed to del_dev_black_list below.
const uint8_t some_mac[6] = {0x02, 0xD0, 0x99, 0, 0, 1};

TEST(DaemonDownFamilies, WifiReadsKeepOnlyTheIndex)
{
	WlanBandCfg bands[2];
	memset(bands, untouched, sizeof bands);
	uint16_t count = 0;
	// Unlike the single switches below, this call succeeds without a daemon: both bands are
	// reported with two networks each, and each record is zero but for its index.
	sim::capture([&] { EXPECT_EQ(get_wlans_cfg(bands, &count), PELORIX_OK); });
	EXPECT_EQ(count, 2);
	for (int b = 0; b < 2; b++) {
		EXPECT_EQ(bands[b].count, 2);
		for (int n = 0; n < 2; n++) {
			SsidCfg cfg, expected{};
			memcpy(&cfg, &bands[b].ssid[n], sizeof cfg);
			// Indexes run across the bands from 1: band 0 holds 1 and 2, band 1 holds 3 and 4.
			expected.index = uint16_t(2 * b + n + 1);
			EXPECT_EQ(memcmp(&cfg, &expected, sizeof cfg), 0) << "band " << b << " network " << n;
		}
	}

	uint8_t radio = untouched, wps = untouched, ssid = untouched;
	sim::capture([&] {
		EXPECT_EQ(get_wifi_radio_switch(&radio), PELORIX_FAIL);
		EXPECT_EQ(get_wps_switch(&wps), PELORIX_FAIL);
		EXPECT_EQ(get_ssid_switch(1, &ssid), PELORIX_FAIL);
		// The status is the return value, so failure can only show as 0.
		EXPECT_EQ(get_wifi_module_status(1), 0);
	});
	EXPECT_EQ(radio, untouched);
	EXPECT_EQ(wps, untouched);
	EXPECT_EQ(ssid, untouched);
}

TEST(DaemonDownFamilies, WifiWritesReportTheFailedRequest)
{
	SsidCfg cfg{};
	cfg.index = 2;
	strcpy(cfg.ssid, "Guest");
	cfg.encrypt = PELORIX_ENCRYPT_OPEN;
	sim::capture([&] {
		EXPECT_EQ(set_wifi_radio_switch(1), PELORIX_FAIL);
		EXPECT_EQ(set_ssid_switch(1, 1), PELORIX_FAIL);
		EXPECT_EQ(set_ssid_cfg(cfg), PELORIX_FAIL);
		cfg.index = 1;
		EXPECT_EQ(wifi_master_set(&cfg, 1), PELORIX_FAIL);
	});
}

TEST(DaemonDownFamilies, DeviceRecordsFailOnTheWifiStatus)
{
	DevCfgRecord records[PELORIX_DEVS_MAX];
	memset(records, untouched, sizeof records);
	// Starts at 238, so a call that set the count to 0 before failing would be caught.
	uint16_t count = untouched;
	sim::capture([&] {
		EXPECT_EQ(get_devs_cfg(records, &count), PELORIX_FAIL);
		// A MAC missing from a list that was read gets a cleared record and PELORIX_NOT_FOUND.
		// Here the call stops earlier, so the record must keep its fill.
		EXPECT_EQ(get_dev_cfg(&records[0], some_mac), PELORIX_FAIL);
	});
	EXPECT_EQ(count, untouched);
	EXPECT_TRUE(all_bytes(records, sizeof records, untouched));
}

TEST(DaemonDownFamilies, DeviceListsReadAsEmpty)
{
	// Room for one address is enough, since the list reads as empty.
	uint8_t macs[6];
	uint16_t count = untouched;
	sim::Output out = sim::capture([&] {
		EXPECT_EQ(get_dev_black_list(macs, &count), PELORIX_OK);
		EXPECT_EQ(dev_in_black_list(some_mac), 0);
		// Deleting succeeds even when nothing matches; only the printed message tells the
		// difference.
		EXPECT_EQ(del_dev_black_list("02D099000001"), PELORIX_OK);
		// With no device list there is no entry to match, so this reports an unknown device and
		// not a failed request.
		EXPECT_EQ(set_dev_internetaccessright(some_mac, 1), PELORIX_NOT_FOUND);
	});
	EXPECT_EQ(count, 0);
	EXPECT_NE(out.out.find("not in black list\n"), std::string::npos);
}

TEST(DaemonDownFamilies, WithoutTheRouterMacNothingRenamesTheRouter)
{
	// The router's MAC cannot be read: a zero MAC must not stand for it.
	const uint8_t zero[6] = {};
	sim::Output out = sim::capture([&] { EXPECT_EQ(set_dev_name(zero, "hijacked"), PELORIX_NOT_FOUND); });
	EXPECT_NE(out.out.find("not find mac\n"), std::string::npos);
	char name[32];
	// get_name answers without the daemon, which lets the test see that the router's name did not
	// change.
	ASSERT_EQ(get_name(name), PELORIX_OK);
	EXPECT_STREQ(name, "KV5093");
}

TEST(DaemonDownFamilies, BandwidthReadsZeroAndSwitchesAnyway)
{
	sim::capture([&] {
		// The getters return the figure itself, so a failed read looks the same as a true 0.
		EXPECT_EQ(get_dev_us_bw(some_mac), 0);
		EXPECT_EQ(get_dev_ds_max_bw(some_mac), 0u);
		EXPECT_EQ(get_dev_speed(some_mac, 0), 0);
		EXPECT_EQ(set_dev_us_max_bw(some_mac, 1), PELORIX_FAIL);
		// The return value reports the missing device, yet the global flag has already followed
		// the second argument, first to 0 and then to 1. A caller cannot take PELORIX_NOT_FOUND to
		// mean that nothing changed.
		EXPECT_EQ(set_full_load_enable(0, 0), PELORIX_NOT_FOUND);
		EXPECT_EQ(g_devs_bandwidth_enable, 0);
		EXPECT_EQ(set_full_load_enable(0, 1), PELORIX_NOT_FOUND);
		EXPECT_EQ(g_devs_bandwidth_enable, 1);
	});
}

TEST(DaemonDownFamilies, ServiceReadsKeepTheirOutputs)
{
	// One byte serves all three switch reads and one buffer both text reads, so a write by any of
	// them fails the checks at the end.
	uint8_t on = untouched;
	char text[64];
	memset(text, untouched, sizeof text);
	sim::capture([&] {
		EXPECT_EQ(get_led_switch(&on), PELORIX_FAIL);
		EXPECT_EQ(get_ftp_switch(&on), PELORIX_FAIL);
		EXPECT_EQ(get_sambaenable_switch(&on), PELORIX_FAIL);
		EXPECT_EQ(get_telnet_user(text), PELORIX_FAIL);
		EXPECT_EQ(get_samba_password(text), PELORIX_FAIL);
		EXPECT_EQ(set_telnet_user("admin"), PELORIX_FAIL);
		EXPECT_EQ(set_led_switch(1), PELORIX_FAIL);
	});
	EXPECT_EQ(on, untouched);
	EXPECT_TRUE(all_bytes(text, sizeof text, untouched));
}

} // namespace
