// Traffic counters from /proc/net/dev and connection counts from
// /proc/net/ip_conntrack, read from fixture files under PELORIX_ROOT.
#include "pelorix.h"

#include "api/proc_net.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The kernel prints "%6s:%8llu ..." so a received count of 8 digits or more
// touches the colon. Counters here are distinct, so a column read from the
// wrong place shows.
const char dev_file[] =
	"Inter-|   Receive                                                |  Transmit\n"
	" face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n"
	"    lo:   48912     612    0    0    0     0          0         0    48912     612    0    0    0     0       0          0\n"
	"eth0.10:55555555 11 0 0 0 0 0 0 66666666 22 0 0 0 0 0 0\n"
	"  veth3:77777777 33 0 0 0 0 0 0 88888888 44 0 0 0 0 0 0\n"
	"  eth0:918234561  801233    0    0    0     0          0      1722 1245081277  990212    0    0    0     0       0          0\n"
	"eth0.1:187356211200 1602334    0   12    0     0          0       311 40265318400  611902    0    0    0     0       0          0\n"
	"  eth1:  1048575    9021    0    0    0     0          0        44  2097152   10233    0    0    0     0       0          0\n"
	"  eth2:52428800   40112    0    0    0     0          0        91 10485760   22871    0    0    0     0       0          0\n"
	"  eth3:12345678901234 4410    0    0    0     0          0        12 98765432109876    5120    0    0    0     0       0          0\n";

// Gives each test a fixture root of its own. A test puts the files it needs before calling the
// library, and a file it does not put counts as unreadable, which the all-ones tests rely on.
class ProcNet : public testing::Test {
protected:
	void put(const char *name, const std::string &content)
	{
		fixture_.put(std::string("/proc/net/") + name, content);
	}

	sim::FixtureRoot fixture_;
};

TEST_F(ProcNet, DevCountersAfterTheColon)
{
	put("dev", dev_file);
	// Near names must not match: eth0.10 stands before eth0.1 and veth3 before eth3, and "eth" is
	// only a prefix. The heading's "face |bytes" is no interface either.
	const struct {
		const char *ifname;
		uint64_t received, transmitted;
	} cases[] = {
		{"lo", 48912, 48912},
		{"eth0", 918234561, 1245081277},
		{"eth0.1", 187356211200, 40265318400},
		{"eth1", 1048575, 2097152},
		{"eth3", 12345678901234, 98765432109876},
		{"eth4", 0, 0},
		{"eth", 0, 0},
		{"face |bytes", 0, 0},
	};
	for (const auto &c : cases) {
		// Starting from ones proves that the zeros for an unlisted name were written by the call,
		// which still returns true.
		DevBytes b = {1, 1};
		ASSERT_TRUE(read_dev_bytes(c.ifname, b)) << c.ifname;
		EXPECT_EQ(b.received, c.received) << c.ifname;
		EXPECT_EQ(b.transmitted, c.transmitted) << c.ifname;
	}
}

TEST_F(ProcNet, FlowsInKiB)
{
	put("dev", dev_file);
	// Direction 1 picks the transmitted count; 0 and 2 both pick the received one. The shift by 10
	// turns bytes into KiB, here 40265318400 into 39321600.
	EXPECT_EQ(get_ifname_flow_info("eth0.1", 1), 40265318400u >> 10);
	EXPECT_EQ(get_ifname_flow_info("eth0.1", 0), 187356211200u >> 10);
	EXPECT_EQ(get_ifname_flow_info("eth0.1", 2), 187356211200u >> 10);
	EXPECT_EQ(get_flows_up_rate(), 40265318400u >> 10);
	EXPECT_EQ(get_flows_down_rate(), 187356211200u >> 10);
	// Only index 1 is the WAN, read from eth0.1; other indexes give 0, not an error.
	EXPECT_EQ(get_wan_receive_bytes(1), 187356211200u >> 10);
	EXPECT_EQ(get_wan_receive_bytes(0), 0u);
	EXPECT_EQ(get_wan_receive_bytes(2), 0u);

	// LAN port p is eth(4 - p); up is what the port received.
	const struct {
		// Port 3 is eth1, whose 1048575 bytes are one short of 1024 KiB and round down to 1023.
		// INT32_MIN is there because 4 - p does not fit in 32 bits for it.
		int port;
		uint64_t up, down;
	} ports[] = {
		{1, 12345678901234u >> 10, 98765432109876u >> 10},
		{2, 52428800 >> 10, 10485760 >> 10},
		{3, 1023, 2048},
		{-1, 0, 0}, // eth5: not listed
		{INT32_MIN, 0, 0},
		{INT32_MAX, 0, 0},
	};
	for (const auto &p : ports) {
		EXPECT_EQ(get_lan_port_up_flow(p.port), p.up) << p.port;
		EXPECT_EQ(get_lan_port_down_flow(p.port), p.down) << p.port;
		// Here 7 selects up and 0 selects down, unlike get_ifname_flow_info, where 1 alone is
		// tested as the transmitted side.
		EXPECT_EQ(get_lan_port_flow(p.port, 7), p.up) << p.port;
		EXPECT_EQ(get_lan_port_flow(p.port, 0), p.down) << p.port;
	}
}

TEST_F(ProcNet, WanNotListedGivesZero)
{
	// The file is readable but has no eth0.1, and neither eth0 nor eth0.2 may stand in for it.
	// That is zero traffic, not the all-ones failure.
	put("dev", "  eth0: 1 2 3 4 5 6 7 8 9 10\n  eth0.2:100 0 0 0 0 0 0 0 200\n");
	EXPECT_EQ(get_flows_up_rate(), 0u);
	EXPECT_EQ(get_flows_down_rate(), 0u);
	EXPECT_EQ(get_wan_receive_bytes(1), 0u);
}

TEST_F(ProcNet, ShortOrBrokenLinesGiveZero)
{
	// The first line has a received count only, so 2048 bytes give 2 KiB down and 0 up. eth2 has
	// no counters at all, and eth1 lacks the colon, so its 5000 must not be read.
	put("dev", "eth0.1: 2048\neth2:\neth1 5000 0 0 0 0 0 0 0 6000\n");
	EXPECT_EQ(get_flows_down_rate(), 2u);
	EXPECT_EQ(get_flows_up_rate(), 0u);
	EXPECT_EQ(get_lan_port_up_flow(2), 0u);
	EXPECT_EQ(get_lan_port_up_flow(3), 0u);
}

// No dev file is put here. All ones keeps a failed read apart from a real count of zero.
TEST_F(ProcNet, UnreadableDevGivesAllOnes)
{
	testing::internal::CaptureStderr();
	testing::internal::CaptureStdout();
	EXPECT_EQ(get_flows_up_rate(), UINT64_MAX);
	EXPECT_EQ(get_lan_port_up_flow(1), UINT64_MAX);
	// The two failing calls together print one line on each stream, and the exact comparison would
	// also catch a repeated one.
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "open fail\n");
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		  "[ ERROR ][ get_ifname_flow_info:1295 ] Open /proc/net/dev\n");
}

TEST_F(ProcNet, ConntrackCountsWholeLines)
{
	const std::string tcp = "tcp      6 431999 ESTABLISHED src=192.168.10.23 dst=93.184.216.34 sport=51544 dport=443 [ASSURED] use=1\n";
	const std::string udp = "udp      17 172 src=192.168.10.23 dst=100.64.0.1 sport=45021 dport=53 use=1\n";
	// A line longer than any fixed read buffer, with "tcp" at both ends.
	const std::string wide = "tcp " + std::string(1500, 'x') + " tcp\n";
	// Three lines of each kind. The wide line has 1509 characters and must count once; read in
	// pieces, its closing "tcp" could count again.
	put("ip_conntrack", tcp + udp + tcp + wide + udp + udp);
	EXPECT_EQ(get_conntrack_num("tcp"), 3u);
	EXPECT_EQ(get_conntrack_num("udp"), 3u);
	// A null name counts every line, whatever its protocol.
	EXPECT_EQ(get_conntrack_num(nullptr), 6u);
	EXPECT_EQ(get_wan_tcp_con_num(1), 3u);
	EXPECT_EQ(get_wan_udp_con_num(1), 3u);
	EXPECT_EQ(get_wan_tcp_con_num(0), 0u);
	EXPECT_EQ(get_wan_udp_con_num(2), 0u);
}

TEST_F(ProcNet, ConntrackOfSeventyThousandLines)
{
	std::string lines;
	const std::string tcp = "tcp      6 431999 ESTABLISHED src=10.0.0.2 dst=10.0.0.1 sport=1 dport=2 use=1\n";
	// 70000 is above 65535, so a 16-bit counter would wrap and report 4464.
	for (int i = 0; i < 70000; i++)
		lines += tcp;
	put("ip_conntrack", lines);
	EXPECT_EQ(get_wan_tcp_con_num(1), 70000u);
	EXPECT_EQ(get_wan_udp_con_num(1), 0u);
}

TEST_F(ProcNet, UnreadableConntrackGivesAllOnes)
{
	testing::internal::CaptureStderr();
	EXPECT_EQ(get_wan_tcp_con_num(1), UINT32_MAX);
	// This message carries the path with the fixture root in front, while the one for dev names
	// plain /proc/net/dev.
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		  "[ ERROR ][ get_conntrack_num:1237 ] Open " + fixture_.path() + "/proc/net/ip_conntrack\n");
}

} // namespace
