// The identity family inside the sandbox: daemon-backed getters against the
// simulated daemon, the LAN MAC from the eth0 tap, files from the fixture root.
#include "pelorix.h"

#include "support/daemon_state.h"
#include "support/capture.h"
#include "support/sim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The request the daemon-backed getters here must send, compared whole and as the only one.
const sim::Request devinfo_get{"dralod.devinfo", "get", {}};

class Identity : public testing::Test {
protected:
	void SetUp() override { sim::reset(); }
};

// A text getter into a buffer larger than its width, prefilled, so a write
// past the width shows.
struct TextGetter {
	const char *name;
	pelorix_status (*get)(char *);
	const char *field;
	// The width counts the NUL, so the longest text is one character shorter.
	size_t width;
	const char *want;
};

const TextGetter text_getters[] = {
	{"sn", get_router_sn, "sn", 32, "KV5093D2145000731"},
	{"vendor", get_router_vender, "vendor", 16, "Norvane"},
	{"model", get_router_model, "model", 8, "KV5093"},
};

TEST_F(Identity, DeviceInformationFromTheDaemon)
{
	for (const auto &g : text_getters) {
		// Reset for each getter as well, so that the request list checked below holds this
		// getter's request alone.
		sim::reset();
		char buf[80];
		std::memset(buf, 'x', sizeof(buf));
		EXPECT_EQ(g.get(buf), 0) << g.name;
		EXPECT_STREQ(buf, g.want) << g.name;
		// The byte after the NUL keeps its x: the getter ends the text but does not pad the field.
		// For the model, six characters put the NUL at 6 and the x at 7.
		EXPECT_EQ(buf[std::strlen(g.want) + 1], 'x') << g.name;
		EXPECT_EQ(sim::requests(), std::vector<sim::Request>{devinfo_get}) << g.name;
	}

	unsigned char mac[8];
	std::memset(mac, 0xEE, sizeof(mac));
	EXPECT_EQ(get_router_mac(mac), PELORIX_OK);
	// Six bytes are written; the two 0xEE behind them show that the getter stops there.
	EXPECT_EQ(Bytes(mac, mac + 8), (Bytes{0x0a, 0x7c, 0x19, 0x4e, 0x20, 0x00, 0xEE, 0xEE}));
}

TEST_F(Identity, LongTextsAreCutToTheirWidth)
{
	for (const auto &g : text_getters) {
		sim::reset();
		sim::Fault f;
		f.object = "dralod.devinfo";
		f.kind = sim::FaultKind::LongText;
		f.fields = {g.field};
		// Longer than the widest field, 32, yet shorter than buf, so a text left uncut would fail
		// the checks without overrunning the stack.
		f.length = 300;
		sim::fault(f);
		char buf[400];
		std::memset(buf, 'x', sizeof(buf));
		EXPECT_EQ(g.get(buf), 0) << g.name;
		// For the serial number: 31 characters, the NUL at 31, and buf[32] untouched.
		EXPECT_EQ(std::strlen(buf), g.width - 1) << g.name;
		EXPECT_EQ(buf[g.width], 'x') << g.name;
	}
}

TEST_F(Identity, AFieldNotSentIsEmpty)
{
	// Without its field a text getter writes an empty string, while the MAC getter below leaves
	// the buffer alone. Both return PELORIX_OK, so the status does not tell a caller that the
	// field was absent.
	api_test::set_field("dralod.devinfo", "sn", nullptr);
	char sn[40];
	std::memset(sn, 'x', sizeof(sn));
	EXPECT_EQ(get_router_sn(sn), PELORIX_OK);
	EXPECT_EQ(std::string(sn, 2), std::string("\0x", 2));

	api_test::set_field("dralod.devinfo", "mac", nullptr);
	unsigned char mac[6];
	std::memset(mac, 0xEE, sizeof(mac));
	EXPECT_EQ(get_router_mac(mac), PELORIX_OK);
	EXPECT_EQ(Bytes(mac, mac + 6), Bytes(6, 0xEE));
}

TEST_F(Identity, NullBuffersSendNothing)
{
	EXPECT_EQ(get_router_sn(nullptr), PELORIX_FAIL);
	EXPECT_EQ(get_router_vender(nullptr), PELORIX_FAIL);
	EXPECT_EQ(get_router_model(nullptr), PELORIX_FAIL);
	EXPECT_EQ(get_router_mac(nullptr), PELORIX_FAIL);
	EXPECT_EQ(get_router_lan_mac(nullptr), PELORIX_FAIL);
	// A null buffer is refused before anything is sent to the daemon.
	EXPECT_TRUE(sim::requests().empty());
}

TEST_F(Identity, LanMacIsTheEth0Address)
{
	unsigned char mac[8];
	std::memset(mac, 0xEE, sizeof(mac));
	EXPECT_EQ(get_router_lan_mac(mac), PELORIX_OK);
	// The last byte is 0x02 where the router's own MAC has 0x00, so mixing up the two getters
	// would show.
	EXPECT_EQ(Bytes(mac, mac + 8), (Bytes{0x0a, 0x7c, 0x19, 0x4e, 0x20, 0x02, 0xEE, 0xEE}));
	EXPECT_TRUE(sim::requests().empty());
}

TEST_F(Identity, FirmwareFilesFromTheRoot)
{
	RouterVersion v = {};
	sim::Output out = sim::capture([&] { EXPECT_EQ(get_router_version(&v), PELORIX_OK); });
	EXPECT_STREQ(v.version, "V1.2.7.3215_cn");
	// rfind from position 0 tests for a prefix. The numbers that follow are the build date and
	// change from build to build.
	EXPECT_EQ(out.out.rfind("[ DEBUG ][ get_router_version:382 ] ver : V1.2.7.3215_cn, ", 0), 0u)
		<< out.out;

	char pin[16];
	std::memset(pin, 'x', sizeof(pin));
	EXPECT_EQ(get_router_pin(pin), PELORIX_OK);
	EXPECT_STREQ(pin, "38172946");
	char server[64] = {};
	// The maximum counts characters without the NUL, so the caller passes one less than its buffer
	// holds.
	EXPECT_EQ(get_plugin_conf("Platform", "Server", server, sizeof(server) - 1), PELORIX_OK);
	EXPECT_STREQ(server, "plugin.operator.example");
}

} // namespace
