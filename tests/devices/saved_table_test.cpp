// The saved device table under concurrent callers: every device is saved
// once, with the name it came with, however the calls interleave.
#include "pelorix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(SavedTable, ConcurrentSavesNeverDuplicateOrTear)
{
	constexpr int devices = 48;
	constexpr int threads = 8;
	std::vector<std::thread> pool;
	for (int t = 0; t < threads; t++)
		pool.emplace_back([] {
			for (int n = devices; n > 0; n--) {
				const uint8_t mac[6] = {0x02, 0xAB, 0, 0, 0, uint8_t(n)};
				const std::string name = "device-" + std::to_string(n);
				updata_dev_info(mac, name.c_str());
			}
		});
	for (std::thread &t : pool)
		t.join();

	for (int n = 1; n <= devices; n++) {
		const uint8_t mac[6] = {0x02, 0xAB, 0, 0, 0, uint8_t(n)};
		int copies = 0;
		for (const SavedDevice &slot : g_save_devs_info)
			if (memcmp(slot.mac, mac, 6) == 0) {
				copies++;
				EXPECT_EQ(std::string(slot.name), "device-" + std::to_string(n));
			}
		EXPECT_EQ(copies, 1) << n;
	}
}

} // namespace
