// With the broker up and no daemon, the daemon's objects are not
// registered: the requests cannot be made and the caller's data stays.
#include "pelorix.h"

#include "support/capture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(NoDaemon, UpgradeFails)
{
	sim::Output out = sim::capture([] { EXPECT_EQ(update_rom_version("http://host/fw.bin"), PELORIX_FAIL); });
	EXPECT_NE(out.out.find("dralod.vorna.mf\n"), std::string::npos) << out.out;
}

TEST(NoDaemon, NeighboursUntouched)
{
	AdjWifiDev devs[PELORIX_ADJ_WIFI_MAX], before[PELORIX_ADJ_WIFI_MAX];
	std::memset(devs, 0x5a, sizeof devs);
	std::memcpy(before, devs, sizeof devs);
	uint16_t count = 3;
	sim::Output out = sim::capture([&] { EXPECT_EQ(get_adj_wifi_devs(devs, &count), 1); });
	EXPECT_EQ(count, 3);
	EXPECT_EQ(std::memcmp(devs, before, sizeof devs), 0);
	EXPECT_NE(out.out.find("dralod.neighbourinfo\n"), std::string::npos) << out.out;
}

} // namespace
