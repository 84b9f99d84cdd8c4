// The host's 40 records and the 64-slot saved device table at their limits.
// Its own process, since the saved table is never cleared.
#include "pelorix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/state_builders.h"
#include "support/sim.h"

namespace {

using api_test::Device;
using api_test::mac_bytes;
using api_test::mac_text;

constexpr uint8_t untouched = 0xEE;

std::vector<Device> active_devices(int group, int count)
{
	std::vector<Device> devices;
	for (int n = 1; n <= count; n++)
		devices.push_back({100 + n, mac_text(group, n), "host-" + std::to_string(n), 1});
	return devices;
}

TEST(DevicesTable, FortyRecordsAtMostThenTheTableFills)
{
	sim::reset();
	api_test::set_devices(active_devices(1, 45));
	DevCfgRecord records[PELORIX_DEVS_MAX + 2];
	memset(records, untouched, sizeof records);
	uint16_t count = 0;
	ASSERT_EQ(get_devs_cfg(records, &count), PELORIX_OK);
	EXPECT_EQ(count, PELORIX_DEVS_MAX);
	api_test::Mac last = mac_bytes(1, 40);
	EXPECT_EQ(memcmp(records[39].mac, last.b, 6), 0);
	EXPECT_EQ(std::string(records[39].name), "host-40");
	const uint8_t *past = reinterpret_cast<const uint8_t *>(&records[PELORIX_DEVS_MAX]);
	for (size_t i = 0; i < 2 * sizeof(DevCfgRecord); i++)
		ASSERT_EQ(past[i], untouched) << "byte " << i << " past record 40";
	// Only the 40 reported ones asked for their type.
	EXPECT_EQ(sim::requests("dralod.vorna.mf", "devcfg").size(), size_t(PELORIX_DEVS_MAX));
	// All 45 were saved, reported or not.
	api_test::Mac unreported = mac_bytes(1, 45);
	EXPECT_EQ(check_mac_in_list(unreported.b), 1);

	// 19 slots are left: the 20th new device is not saved and keeps its
	// daemon name.
	sim::reset();
	api_test::set_devices(active_devices(2, 20));
	sim::Output out = sim::capture([&] { ASSERT_EQ(get_devs_cfg(records, &count), PELORIX_OK); });
	EXPECT_NE(out.out.find("list is full now\nadd_dev_in_list error\n"), std::string::npos);
	api_test::Mac saved = mac_bytes(2, 19), unsaved = mac_bytes(2, 20);
	EXPECT_EQ(check_mac_in_list(saved.b), 1);
	EXPECT_EQ(check_mac_in_list(unsaved.b), 0);
	EXPECT_EQ(std::string(records[19].name), "host-20");
	EXPECT_EQ(set_dev_name(unsaved.b, "renamed"), PELORIX_NOT_FOUND);
	EXPECT_EQ(add_dev_in_list(unsaved.b, "x"), -1);

	for (const SavedDevice &slot : g_save_devs_info)
		EXPECT_NE(slot.mac[1], 0) << "every slot in use";
}

} // namespace
