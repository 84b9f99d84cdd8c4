// The LAN and WAN family inside the sandbox: interface queries on the taps,
// /proc files from the fixture root, requests to the simulated daemon.
#include "pelorix.h"

#include "support/daemon_state.h"
#include "support/capture.h"
#include "support/files.h"
#include "support/sim.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <net/if.h>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
// Output buffers are filled with this before a call, so a byte that still reads 0xEE afterwards
// was left alone by the library.
constexpr unsigned char untouched = 0xEE;

const sim::Request waninfo_get{"dralod.waninfo", "get", {}};
const sim::Request wancfg_get{"dralod.vorna.mf", "wancfg", {}};
const sim::Request devinfo_get{"dralod.devinfo", "get", {}};

Bytes bytes_of(const void *p, size_t n)
{
	auto *b = static_cast<const unsigned char *>(p);
	return Bytes(b, b + n);
}

void put(Bytes &b, size_t at, const Bytes &v)
{
	std::copy(v.begin(), v.end(), b.begin() + at);
}

// Clears the whole field first, so the bytes after the text are zero: "kv731@isp" in a 64-byte
// field gives 9 characters and 55 zeros. The text must not be longer than width.
void put_text(Bytes &b, size_t at, size_t width, const std::string &text)
{
	std::fill(b.begin() + at, b.begin() + at + width, 0);
	std::copy(text.begin(), text.end(), b.begin() + at);
}

void set_mtu(const char *ifname, int mtu)
{
	// The socket is only a handle for the ioctl. The MTU belongs to the interface and outlives the
	// close, so the caller must put the old value back.
	int s = socket(AF_INET, SOCK_DGRAM, 0);
	ASSERT_GE(s, 0);
	struct ifreq ifr = {};
	std::strcpy(ifr.ifr_name, ifname);
	ifr.ifr_mtu = mtu;
	EXPECT_EQ(ioctl(s, SIOCSIFMTU, &ifr), 0) << std::strerror(errno);
	close(s);
}

// The record get_wan_cfg makes of the fixture state: PPPoE on eth0.1 (MTU
// 1492), 4 TCP and 3 UDP lines in the fixture's ip_conntrack.
Bytes fixture_wan_record()
{
	// Starting from zeros fixes the bytes not set below, such as 1 and 6. Numbers are stored low
	// byte first: 0xd4, 0x05 is 0x05d4, or 1492, and {7, 0} is the sum of the 4 TCP and 3 UDP
	// lines.
	Bytes b(sizeof(WanConfig), 0);
	b[0] = 1;
	b[2] = PELORIX_WAN_PPPOE;
	put(b, 3, {0xd4, 0x05});
	b[5] = 1;
	put(b, 7, {0x0a, 0x7c, 0x19, 0x4e, 0x20, 0x00});
	put_text(b, 13, 64, "kv731@isp");
	put_text(b, 77, 64, "isp-bras-07");
	put_text(b, 141, 64, "BRAS-NORTH-2");
	put(b, 205, {100, 64, 37, 18});
	put(b, 209, {255, 255, 252, 0});
	put(b, 213, {100, 64, 36, 1});
	put(b, 217, {100, 64, 0, 53});
	put(b, 221, {100, 64, 1, 53});
	put(b, 225, {7, 0});
	b[227] = 1;
	return b;
}

class LanWan : public testing::Test {
protected:
	void SetUp() override { sim::reset(); }

	// Points the library at a root of this test's own for the files given.
	void use_root(const std::vector<std::pair<std::string, std::string>> &files)
	{
		// Held by the fixture, so the root outlives this function and lasts until the test ends. A
		// second call destroys the earlier root first.
		own_root_.emplace();
		for (const auto &[path, content] : files)
			own_root_->put(path, content);
	}

	// Returns the bytes of the whole record, written or not, over a background of 0xEE, so a
	// refused or partly filled record can be compared too. A wrong status is reported without
	// stopping the test.
	Bytes wan_record(pelorix_status want = 0, uint32_t index = 1)
	{
		WanConfig cfg;
		std::memset(&cfg, untouched, sizeof(cfg));
		sim::capture([&] { EXPECT_EQ(get_wan_cfg(&cfg, index), want); });
		return bytes_of(&cfg, sizeof(cfg));
	}

	std::optional<sim::FixtureRoot> own_root_;
};

TEST_F(LanWan, FixedTopology)
{
	EXPECT_EQ(get_wan_num(), 1u);
	EXPECT_EQ(get_lan_num(), 3u);
	EXPECT_EQ(get_wan_con_status(0), 1);
	EXPECT_EQ(get_wan_con_status(7), 1);
	int x;
	EXPECT_EQ(getPlWanIfName(&x), &x);
	EXPECT_EQ(getPlWanIfName(nullptr), nullptr);
}

TEST_F(LanWan, LanConfigBytes)
{
	// Two spare bytes after the struct catch a write past its end. The expected vector has 14 + 2
	// bytes, so the comparison also holds LanConfig to 14 bytes.
	unsigned char raw[sizeof(LanConfig) + 2];
	std::memset(raw, untouched, sizeof(raw));
	sim::Output out = sim::capture([&] {
		EXPECT_EQ(get_lan_cfg(reinterpret_cast<LanConfig *>(raw)), PELORIX_OK);
	});
	EXPECT_EQ(bytes_of(raw, sizeof(raw)),
		  (Bytes{0x0a, 0x7c, 0x19, 0x4e, 0x20, 0x02, 192, 168, 10, 1, 255, 255, 255, 0,
			 untouched, untouched}));
	EXPECT_EQ(out.out, "[ DEBUG ][ get_lan_addr_info:576 ] get br0 ip : 192.168.10.1, "
			   "mask : 255.255.255.0\n");
	EXPECT_EQ(get_lan_cfg(nullptr), PELORIX_FAIL);
}

TEST_F(LanWan, WanConfigBytesAndRequests)
{
	EXPECT_EQ(wan_record(), fixture_wan_record());
	// Vector equality covers number and order too: one call makes exactly these three requests.
	EXPECT_EQ(sim::requests(), (std::vector<sim::Request>{waninfo_get, wancfg_get, devinfo_get}));
}

TEST_F(LanWan, ConnectionTypeFromNetworkType)
{
	// Matching is case-sensitive: "DHCP" gives DHCP, while "dhcp" and even "PPPoE" fall to static,
	// as does an empty text. Only byte 2 of the record may change.
	const struct {
		const char *networktype;
		uint8_t want;
	} cases[] = {
		{"DHCP", PELORIX_WAN_DHCP},
		{"DHCPv6", PELORIX_WAN_DHCP},
		{"PPPOE", PELORIX_WAN_PPPOE},
		{"dhcp", PELORIX_WAN_STATIC},
		{"pppoe", PELORIX_WAN_STATIC},
		{"PPPoE", PELORIX_WAN_STATIC},
		{"STATIC", PELORIX_WAN_STATIC},
		{"", PELORIX_WAN_STATIC},
	};
	for (const auto &c : cases) {
		api_test::set_field("dralod.waninfo", "networktype", c.networktype);
		Bytes want = fixture_wan_record();
		want[2] = c.want;
		EXPECT_EQ(wan_record(), want) << c.networktype;
	}
}

TEST_F(LanWan, MtuComesFromTheInterface)
{
	set_mtu("eth0.1", 1500);
	Bytes got = wan_record();
	// Restored before the checks, because fixture_wan_record expects 1492 in other tests. 1500 is
	// 0x05DC, so 0xDC comes first.
	set_mtu("eth0.1", 1492);
	EXPECT_EQ(got[3], 0xDC);
	EXPECT_EQ(got[4], 0x05);
}

TEST_F(LanWan, OtherWanIndicesLeaveTheRecordAlone)
{
	for (uint32_t index : {0u, 2u, 0xFFFFFFFFu}) {
		EXPECT_EQ(wan_record(PELORIX_BAD_INDEX, index), Bytes(sizeof(WanConfig), untouched))
			<< index;
	}
	// The index is turned down before the daemon is asked anything.
	EXPECT_TRUE(sim::requests().empty());
	EXPECT_EQ(get_wan_cfg(nullptr, 1), PELORIX_FAIL);
}

TEST_F(LanWan, ConnectionCountKeepsTheLow16Bits)
{
	std::string lines;
	for (int i = 0; i < 70000; i++)
		lines += "tcp      6 431999 ESTABLISHED src=10.0.0.2 dst=10.0.0.1 sport=1 dport=2 use=1\n";
	use_root({{"/proc/net/ip_conntrack", lines}});
	Bytes got = wan_record();
	// 70000 - 65536 is 4464, or 0x1170, so byte 225 holds 0x70 and byte 226 holds 0x11. A count
	// clamped at 65535 would fail here.
	EXPECT_EQ(got[225] | got[226] << 8, 70000 - 65536);
}

TEST_F(LanWan, UnparsableAddressesKeepTheirBytes)
{
	// The 0xEE background tells the two cases apart: the gateway must keep it, dns2 must become
	// zero, and the call still succeeds.
	api_test::set_field("dralod.waninfo", "gateway", "not-an-address");
	api_test::set_field("dralod.waninfo", "dns2", nullptr);
	Bytes want = fixture_wan_record();
	put(want, 213, Bytes(4, untouched)); // left as it was
	put(want, 221, Bytes(4, 0));         // cleared first
	EXPECT_EQ(wan_record(), want);
}

TEST_F(LanWan, WansConfigCopiesOneRecord)
{
	// The second element is a guard: with a count of 1, none of its bytes may change.
	WanConfig cfgs[2];
	std::memset(cfgs, untouched, sizeof(cfgs));
	uint16_t count = 0;
	sim::capture([&] { EXPECT_EQ(get_wans_cfg(cfgs, &count), PELORIX_OK); });
	EXPECT_EQ(count, 1);
	EXPECT_EQ(bytes_of(&cfgs[0], sizeof(WanConfig)), fixture_wan_record());
	EXPECT_EQ(bytes_of(&cfgs[1], sizeof(WanConfig)), Bytes(sizeof(WanConfig), untouched));
	EXPECT_EQ(get_wans_cfg(nullptr, &count), PELORIX_FAIL);
	EXPECT_EQ(get_wans_cfg(cfgs, nullptr), PELORIX_FAIL);
}

TEST_F(LanWan, LanPortStatusMapsPortsToDevicePorts)
{
	// LAN port p answers for device port 4 - p: an entry on port 3 is LAN port 1, since 4 - 1 = 3,
	// and port 2 maps to itself. In these cases an entry counts only with active equal to 1 and a
	// band of "wire" or "wired" in lower case, and a later entry can match when an earlier one
	// does not.
	const struct {
		const char *why, *devices;
		std::vector<uint8_t> want; // LAN ports 1, 2, 3
	} cases[] = {
		{"wired on 3", R"([{"idx":1,"active":1,"port":3,"band":"wire"}])", {1, 0, 0}},
		{"wired on 1", R"([{"idx":1,"active":1,"port":1,"band":"wire"}])", {0, 0, 1}},
		{"wired on 2", R"([{"idx":1,"active":1,"port":2,"band":"wired"}])", {0, 1, 0}},
		{"inactive", R"([{"idx":1,"active":0,"port":3,"band":"wire"}])", {0, 0, 0}},
		{"wireless", R"([{"idx":1,"active":1,"port":3,"band":"2.4G"}])", {0, 0, 0}},
		{"case", R"([{"idx":1,"active":1,"port":3,"band":"Wire"}])", {0, 0, 0}},
		{"active 2", R"([{"idx":1,"active":2,"port":3,"band":"wire"}])", {0, 0, 0}},
		{"second entry", R"([{"idx":1,"active":1,"port":3,"band":"5G"},
				     {"idx":2,"active":1,"port":3,"band":"wire"}])", {1, 0, 0}},
		{"empty list", "[]", {0, 0, 0}},
	};
	for (const auto &c : cases) {
		api_test::set_object("dralod.laninfo", c.devices);
		std::vector<uint8_t> got;
		for (int port = 1; port <= 3; port++)
			got.push_back(get_lan_con_status(port));
		EXPECT_EQ(got, c.want) << c.why;
	}
	// 4 - p computed without overflow: no port number wraps onto a real one.
	api_test::set_object("dralod.laninfo", R"([{"idx":1,"active":1,"port":-2147483644,"band":"wire"}])");
	// 4 - INT32_MIN is 2147483652, which would wrap in 32 bits to -2147483644, the very port of
	// the entry above, and turn the answer into 1.
	EXPECT_EQ(get_lan_con_status(INT32_MIN), 0);
	sim::reset();
	EXPECT_EQ(sim::requests(), std::vector<sim::Request>{});
	get_lan_con_status(1);
	EXPECT_EQ(sim::requests(), (std::vector<sim::Request>{{"dralod.laninfo", "list", {}}}));
}

TEST_F(LanWan, FlowCountersInKiB)
{
	// Fixture /proc/net/dev: eth0.1 received 1873562112, sent 402653184;
	// eth1 received 1048575, sent 2097152.
	EXPECT_EQ(get_flows_down_rate(), 1873562112u >> 10);
	EXPECT_EQ(get_wan_receive_bytes(1), 1873562112u >> 10);
	EXPECT_EQ(get_flows_up_rate(), 402653184u >> 10);
	// For a LAN port, up is what the interface received and down what it sent, the reverse of the
	// WAN. 1048575 is one byte short of 1024 KiB, so 1023 shows that the result is rounded down.
	EXPECT_EQ(get_lan_port_up_flow(3), 1023u);
	EXPECT_EQ(get_lan_port_down_flow(3), 2048u);
	EXPECT_EQ(get_wan_tcp_con_num(1), 4u);
	EXPECT_EQ(get_wan_udp_con_num(1), 3u);
}

TEST_F(LanWan, DnsServers)
{
	uint32_t dns1 = 0, dns2 = 0;
	EXPECT_EQ(get_dns(&dns1, &dns2), PELORIX_OK);
	EXPECT_EQ(dns1, inet_addr("100.64.0.53"));
	EXPECT_EQ(dns2, inet_addr("100.64.1.53"));

	api_test::set_field("dralod.waninfo", "dns2", "bogus");
	// An unparsable second server is no error: the call succeeds and the caller's value stays.
	dns2 = 12345;
	EXPECT_EQ(get_dns(&dns1, &dns2), PELORIX_OK);
	EXPECT_EQ(dns2, 12345u);
	EXPECT_EQ(get_dns(nullptr, &dns2), PELORIX_FAIL);
}

TEST_F(LanWan, SetDnsSendsDottedQuads)
{
	EXPECT_EQ(set_dns(inet_addr("8.8.8.8"), inet_addr("1.0.0.1")), PELORIX_OK);
	EXPECT_EQ(sim::requests(), (std::vector<sim::Request>{
		{"dralod.vorna.mf", "set_wancfg", {{"dns1", "STRING", "8.8.8.8"}, {"dns2", "STRING", "1.0.0.1"}}}}));
	uint32_t dns1 = 0, dns2 = 0;
	EXPECT_EQ(get_dns(&dns1, &dns2), PELORIX_OK);
	EXPECT_EQ(dns1, inet_addr("8.8.8.8"));
	EXPECT_EQ(dns2, inet_addr("1.0.0.1"));

	sim::reset();
	// One zero address is enough to refuse the whole call, before any request is sent.
	EXPECT_EQ(set_dns(0, inet_addr("1.0.0.1")), PELORIX_FAIL);
	EXPECT_EQ(set_dns(inet_addr("8.8.8.8"), 0), PELORIX_FAIL);
	EXPECT_TRUE(sim::requests().empty());
}

TEST_F(LanWan, PppoeAccount)
{
	char user[20], pwd[20];
	std::memset(user, 'x', sizeof(user));
	std::memset(pwd, 'x', sizeof(pwd));
	EXPECT_EQ(get_router_pppoe_conf(user, pwd), PELORIX_OK);
	EXPECT_STREQ(user, "kv731@isp");
	EXPECT_STREQ(pwd, "Wq7pd3xLm");

	// Overlong texts are cut to 15 characters plus a terminator at index 15, 16 bytes in all.
	// Index 16 still holding 'x' shows that nothing was written beyond that.
	sim::Fault f;
	f.object = "dralod.waninfo";
	f.kind = sim::FaultKind::LongText;
	f.fields = {"pppoename", "pppoepwd"};
	sim::fault(f);
	std::memset(user, 'x', sizeof(user));
	std::memset(pwd, 'x', sizeof(pwd));
	EXPECT_EQ(get_router_pppoe_conf(user, pwd), PELORIX_OK);
	EXPECT_EQ(std::strlen(user), 15u);
	EXPECT_EQ(std::strlen(pwd), 15u);
	EXPECT_EQ(user[16], 'x');
	EXPECT_EQ(pwd[16], 'x');
	EXPECT_EQ(get_router_pppoe_conf(nullptr, pwd), PELORIX_FAIL);
}

TEST_F(LanWan, SetPppoeSendsTheTextsUnchangedAndNeverShowsThePassword)
{
	const struct {
		const char *user, *pwd;
	} cases[] = {
		{"alice@isp", "s3cr3t-Pw"},
		{"", "only-pwd"},
		{"bob with space", ""},
	};
	for (const auto &c : cases) {
		sim::reset();
		sim::Output out = sim::capture([&] { EXPECT_EQ(set_router_pppoe_conf(c.user, c.pwd), PELORIX_OK); });
		EXPECT_EQ(sim::requests(), (std::vector<sim::Request>{
			{"dralod.waninfo", "set", {{"pppoename", "STRING", c.user}, {"pppoepwd", "STRING", c.pwd}}}}))
			<< c.user;
		// Searching for an empty text returns 0, not npos, so the empty password has to be
		// skipped.
		if (*c.pwd) {
			EXPECT_EQ(out.out.find(c.pwd), std::string::npos);
			EXPECT_EQ(out.err.find(c.pwd), std::string::npos);
		}
	}
	char user[16], pwd[16];
	// There is no reset after the loop, so this reads back what its last case stored.
	EXPECT_EQ(get_router_pppoe_conf(user, pwd), PELORIX_OK);
	EXPECT_STREQ(user, "bob with space");
	EXPECT_STREQ(pwd, "");

	sim::reset();
	EXPECT_EQ(set_router_pppoe_conf(nullptr, "x"), PELORIX_FAIL);
	EXPECT_EQ(set_router_pppoe_conf("x", nullptr), PELORIX_FAIL);
	EXPECT_TRUE(sim::requests().empty());
}

} // namespace
