// update_rom_version: one "upgrade" request on "dralod.vorna.mf" carrying
// the address unchanged and "isreboot" as the string "0".
#include "pelorix.h"

#include "support/sim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Upgrade : public ::testing::Test {
protected:
	void SetUp() override { sim::reset(); }
};

TEST_F(Upgrade, SendsAddressAndNoReboot)
{
	const std::string urls[] = {
		"http://192.0.2.10/fw/router-1.2.3.bin",
		"",
		"http://host/a'b; reboot \"c\"\n$(id)",
		std::string(3000, 'u'),
	};
	for (const std::string &url : urls) {
		sim::reset();
		EXPECT_EQ(update_rom_version(url.c_str()), PELORIX_OK) << url;
		std::vector<sim::Request> want = {{"dralod.vorna.mf", "upgrade",
						   {{"downurl", "STRING", url}, {"isreboot", "STRING", "0"}}}};
		EXPECT_EQ(sim::requests(), want) << url;
	}
}

TEST_F(Upgrade, NullAddressSendsNothing)
{
	EXPECT_EQ(update_rom_version(nullptr), PELORIX_FAIL);
	EXPECT_TRUE(sim::requests().empty());
}

TEST_F(Upgrade, DaemonErrorIsStillSent)
{
	// A setter relies on nothing in the reply: a daemon error is not seen.
	sim::fault({.object = "dralod.vorna.mf", .method = "upgrade", .kind = sim::FaultKind::Status,
		    .status = 2});
	EXPECT_EQ(update_rom_version("http://host/fw.bin"), PELORIX_OK);
	EXPECT_EQ(sim::requests("dralod.vorna.mf", "upgrade").size(), 1u);
}

} // namespace
