// Interface names, MAC text and the interface queries, run against the
// loopback interface every Linux machine has.
#include "pelorix.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
// Filler laid down before each conversion, so that writes beyond the expected bytes show up in the
// comparison.
constexpr unsigned char untouched = 0xEE;

// Indices without an interface, such as 2, -1 or 1000, must give an empty string and not a null
// pointer, so both forms are told apart here.
TEST(EthName, MapsTheFixedIndices)
{
	const std::pair<int, const char *> cases[] = {
		{0, "br0"}, {1, "br1"}, {6, "archer"}, {10, "eth0.1"}, {11, "eth1"},
		{12, "eth0"}, {13, "eth1.0"}, {51, "br10"}, {55, "br20"},
		{2, ""}, {-1, ""}, {5, ""}, {14, ""}, {1000, ""},
	};
	for (const auto &[index, name] : cases) {
		const char *got = get_eth_name(index);
		ASSERT_NE(got, nullptr) << index;
		EXPECT_STREQ(got, name) << index;
	}
}

// One conversion: max is the room in bytes, and result is the byte count, 0 for empty or malformed
// text, or -1 when the text holds more than max bytes.
struct AtonCase {
	const char *text;
	int max;
	int result;
	Bytes stored; // bytes written; the rest of the buffer must stay untouched
};

// Bytes are stored as the text is read, so a failed call can leave a partly filled buffer.
// "00:11:" stores 00 and 11, then returns 0 because no digits follow the last separator;
// "01:02:03" with max 2 stores 01 and 02, then returns -1. Callers have to go by the result, not
// by the buffer.
TEST(MacAton, ConvertsAndStopsAtTheRightPlace)
{
	const AtonCase cases[] = {
		{"00:1a:2B:3c:4d:5e", 6, 6, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}},
		{"00-1a-2b-3c-4d-5e", 6, 6, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}},
		{"001a2b3c4d5e", 6, 6, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}},
		{"AA-bb:CCddEE:ff", 6, 6, {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}},
		{"00:1a:2b", 6, 3, {0x00, 0x1a, 0x2b}},
		{"", 6, 0, {}},
		{"00:11:", 6, 0, {0x00, 0x11}},
		{"00::11", 6, 0, {0x00}},
		{"0g:11", 6, 0, {}},
		{"7", 6, 0, {}},
		{" 0:11", 6, 0, {}},
		{"00:1a:2b:3c:4d:5e:6f", 6, -1, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}},
		{"001a2b3c4d5e6f", 6, -1, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}},
		{"01:02:03", 2, -1, {0x01, 0x02}},
		{"ff", 1, 1, {0xff}},
		{"ff", 0, -1, {}},
		{"ff", -3, -1, {}},
	};
	for (const auto &c : cases) {
		std::array<unsigned char, 10> out;
		out.fill(untouched);
		EXPECT_EQ(mac_aton(c.text, out.data(), c.max), c.result) << c.text;
		Bytes want = c.stored;
		// Padding the expected bytes with the filler lets one comparison check the stored bytes
		// and the tail together: "00:11:" must give 00 11 and then eight filler bytes.
		want.resize(out.size(), untouched);
		EXPECT_EQ(Bytes(out.begin(), out.end()), want) << c.text;
	}
	// A max below 1 is refused before the missing pointers are looked at.
	EXPECT_EQ(mac_aton(nullptr, nullptr, 0), -1);
	// With room available, missing text counts as text without bytes and gives 0.
	EXPECT_EQ(mac_aton(nullptr, nullptr, 6), 0);
}

TEST(MacNtop, WritesTwelveLowerCaseDigits)
{
	const unsigned char mac[] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
	char out[16];
	std::fill(std::begin(out), std::end(out), 'x');
	EXPECT_EQ(mac_ntop(mac, out), 12);
	EXPECT_STREQ(out, "001a2b3c4d5e");
	// The digits fill positions 0 to 11 and the terminating NUL position 12, so 13 is the first
	// byte that must keep its filler.
	EXPECT_EQ(out[13], 'x');
}

// mac_ntop writes no separators, so this depends on mac_aton accepting bare digit pairs.
TEST(MacText, RoundTrips)
{
	const unsigned char mac[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01};
	char text[PELORIX_MAC_TEXT_SIZE];
	mac_ntop(mac, text);
	unsigned char back[PELORIX_MAC_LEN] = {};
	ASSERT_EQ(mac_aton(text, back, PELORIX_MAC_LEN), PELORIX_MAC_LEN);
	EXPECT_EQ(Bytes(back, back + 6), Bytes(mac, mac + 6));
}

// The loopback MTU can differ between machines, so the expected value is read from sysfs instead
// of being fixed. If the file cannot be opened, the result stays -1.
int sys_mtu(const char *ifname)
{
	std::ifstream f(std::string("/sys/class/net/") + ifname + "/mtu");
	int mtu = -1;
	f >> mtu;
	return mtu;
}

TEST(InterfaceQuery, ReadsTheLoopback)
{
	char ip[32], mask[32], mac[32];
	ASSERT_EQ(get_ifname_ip("lo", ip, sizeof(ip)), 0);
	EXPECT_STREQ(ip, "127.0.0.1");
	ASSERT_EQ(get_ifname_mask("lo", mask, sizeof(mask)), 0);
	EXPECT_STREQ(mask, "255.0.0.0");
	EXPECT_EQ(get_ifname_mtu("lo"), sys_mtu("lo"));
	ASSERT_EQ(dev_mac_fetch(mac, sizeof(mac), "lo"), 0);
	EXPECT_STREQ(mac, "000000000000");
}

TEST(InterfaceQuery, CutsToTheBufferAndPadsWithNul)
{
	char ip[32];
	std::fill(std::begin(ip), std::end(ip), 'x');
	// A size of 16 leaves seven bytes after the nine characters of the address. All seven must
	// become NUL, while the byte just past the given size stays as it was.
	ASSERT_EQ(get_ifname_ip("lo", ip, 16), 0);
	EXPECT_STREQ(ip, "127.0.0.1");
	EXPECT_EQ(std::string(ip + 9, 7), std::string(7, '\0'));
	EXPECT_EQ(ip[16], 'x');

	// The size includes the terminating NUL, so 4 leaves room for three characters.
	ASSERT_EQ(get_ifname_ip("lo", ip, 4), 0);
	EXPECT_STREQ(ip, "127");

	char mac[8];
	std::fill(std::begin(mac), std::end(mac), 'x');
	// Five bytes hold four of the twelve digits and the NUL at position 4; position 5 lies outside
	// the given size.
	ASSERT_EQ(dev_mac_fetch(mac, 5, "lo"), 0);
	EXPECT_STREQ(mac, "0000");
	EXPECT_EQ(mac[5], 'x');
}

TEST(InterfaceQuery, FailsWithoutTouchingTheBuffer)
{
	const char *bad[] = {
		"nosuchif0",
		"abcdefghijklmno",  // 15 characters, no such interface
		"lo0123456789abcd", // 16: does not fit the kernel's field
		"",
	};
	for (const char *name : bad) {
		char buf[32];
		std::fill(std::begin(buf), std::end(buf), 'x');
		testing::internal::CaptureStderr();
		EXPECT_EQ(get_ifname_ip(name, buf, sizeof(buf)), -1) << name;
		EXPECT_EQ(get_ifname_mask(name, buf, sizeof(buf)), -1) << name;
		EXPECT_EQ(get_ifname_mtu(name), -1) << name;
		// The capture ends before dev_mac_fetch runs, so the text compared below comes from the
		// three get_ifname calls alone, in call order.
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(dev_mac_fetch(buf, sizeof(buf), name), -1) << name;
		EXPECT_EQ(std::string(buf, sizeof(buf)), std::string(sizeof(buf), 'x')) << name;
		// The function names and numbers are literal parts of the expected text, so a change to
		// either in the traces has to be repeated here.
		EXPECT_EQ(err, "[ ERROR ][ get_ifname_ip:177 ] SIOCGIFADDR socket failed\n"
			       "[ ERROR ][ get_ifname_mask:188 ] SIOCGIFNETMASK socket failed\n"
			       "[ ERROR ][ get_ifname_mtu:199 ] SIOCGIFMTU socket failed\n")
			<< name;
	}
}

TEST(InterfaceQuery, NullArgumentsFail)
{
	char buf[32];
	testing::internal::CaptureStderr();
	EXPECT_EQ(get_ifname_ip(nullptr, buf, sizeof(buf)), -1);
	EXPECT_EQ(get_ifname_ip("lo", nullptr, 32), -1);
	EXPECT_EQ(get_ifname_mtu(nullptr), -1);
	// Ends the capture and drops the text, since only the return values matter for null arguments.
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(dev_mac_fetch(nullptr, 32, "lo"), -1);
	EXPECT_EQ(dev_mac_fetch(buf, sizeof(buf), nullptr), -1);
}

} // namespace
