// Site surveys decoded from the fake driver's payloads, and station counts
// from the station tables.

#include "support/survey.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

using survey::Bss;
using testing::ElementsAre;
using testing::MatchesRegex;

namespace {

// Without this capability bit an entry decodes as open: SecurityAndCipher expects "none" and no
// cipher for 0x0000 and 0x0001, whatever the security word holds.
constexpr uint16_t privacy = 0x10;

class SiteSurvey : public testing::Test {
protected:
	// The fake keeps its scripts and its log in files that outlive a test, so leftovers of the
	// previous one must go first.
	void SetUp() override { wlan_fake::reset(); }

	// Scripts the scan result the fake hands back. An explicit count is announced in place of the
	// number of records, so a test can make the two disagree, as with one record announced as 3.
	void serve(const std::vector<Bss> &list, int count = -1)
	{
		wlan_fake::write("wlan.scan_result", survey::payload(list, count));
	}
};

TEST_F(SiteSurvey, DecodesAnAccessPoint)
{
	// Each value exercises one decoder: width 0x06 is the 40 MHz bit 0x02 plus 0x04 for "higher",
	// standard 0x4C is 0x40 (ac) + 0x08 (n) + 0x04 (a), and signal 40 less 100 is -60.
	Bss b;
	b.ssid = "Home-5G";
	b.security = 0x04000000;
	b.width = 0x06;
	b.capability = privacy;
	b.channel = 36;
	b.signal = 40;
	b.standard = 0x4C;
	serve({b});
	survey::Scan r;
	survey::scan("wlan1", r);
	// The 4 is the record count in front of the records; an empty survey therefore returns 4 and
	// not 0.
	EXPECT_EQ(r.rc, int(4 + survey::record_size)) << "the data length of the result";
	EXPECT_EQ(r.err, "");
	ASSERT_EQ(r.list.count, 1u);
	const SiteSurveyEntry &e = r.list.entries[0];
	EXPECT_EQ(e.band_width, 40u);
	EXPECT_EQ(e.channel, 36u);
	EXPECT_EQ(e.signal, -60);
	EXPECT_STREQ(e.nettype, "a+n+ac");
	EXPECT_STREQ(e.nctrlsb, "higher");
	EXPECT_STREQ(e.security, "psk2");
	EXPECT_STREQ(e.crypto, "aes");
	EXPECT_STREQ(e.mac, "001a2b3c4d5e");
	EXPECT_STREQ(e.encode, "utf8 or other");
	EXPECT_STREQ(e.ssid, "Home-5G");
	EXPECT_EQ(r.out, "ssid : Home-5G, mac : 001a2b3c4d5e, channel : 36, band_width : 40, signal : -60, "
			 "security : psk2, crypto: aes, encode : utf8 or other, nctrlsb : higher, nettype : a+n+ac\n");
	// Both commands first check the interface with SIOCGIWNAME. The ff is the status byte preset
	// before the scan request, which SurveyNotStarted sees again as 255.
	EXPECT_THAT(wlan_fake::log(), ElementsAre("wlan1 8B01 SIOCGIWNAME", "wlan1 8B33 scanReq ptr len=1 flags=0 data=ff",
						  "wlan1 8B01 SIOCGIWNAME", "wlan1 8B34 scanResult ptr len=45060 flags=0"));
}

// Bit 0x40 beats 0x02, so 0x42 is 80 wide and has no control side. Bit 0x04 picks the side only
// together with 0x02: alone it leaves 20 and "none".
TEST_F(SiteSurvey, WidthFlags)
{
	const struct {
		uint32_t flags;
		uint32_t width;
		const char *nctrlsb;
	} cases[] = {
		{0x06, 40, "higher"}, {0x02, 40, "lower"}, {0x42, 80, ""}, {0x40, 80, ""},
		{0x00, 20, "none"}, {0x04, 20, "none"},
	};
	std::vector<Bss> list;
	for (const auto &c : cases)
		list.push_back({.width = c.flags});
	// Entries are matched to cases by position, so decoding must keep the order of the records.
	serve(list);
	survey::Scan r;
	survey::scan("wlan0", r);
	ASSERT_EQ(r.list.count, std::size(cases));
	for (size_t i = 0; i < std::size(cases); i++) {
		EXPECT_EQ(r.list.entries[i].band_width, cases[i].width) << std::hex << cases[i].flags;
		EXPECT_STREQ(r.list.entries[i].nctrlsb, cases[i].nctrlsb) << std::hex << cases[i].flags;
	}
}

// The bits are 0x01 b, 0x02 g, 0x04 a, 0x08 n and 0x40 ac, but only certain sums have a text: 0x40
// alone and 0x0F give "unknow", spelled that way. The word order is not fixed either, since 0x48
// is "ac+n" while 0x4C is "a+n+ac".
TEST_F(SiteSurvey, StandardBits)
{
	const struct {
		uint8_t bits;
		const char *text;
	} cases[] = {
		{0x01, "b"}, {0x02, "g"}, {0x03, "bg"}, {0x08, "n"}, {0x0A, "gn"}, {0x0B, "bgn"},
		{0x04, "a"}, {0x0C, "an"}, {0x48, "ac+n"}, {0x44, "a+ac"}, {0x4C, "a+n+ac"},
		{0x40, "unknow"}, {0x00, "unknow"}, {0x0F, "unknow"}, {0xFF, "unknow"},
	};
	std::vector<Bss> list;
	for (const auto &c : cases)
		list.push_back({.standard = c.bits});
	serve(list);
	survey::Scan r;
	survey::scan("wlan0", r);
	ASSERT_EQ(r.list.count, std::size(cases));
	for (size_t i = 0; i < std::size(cases); i++)
		EXPECT_STREQ(r.list.entries[i].nettype, cases[i].text) << std::hex << int(cases[i].bits);
}

// The low half of the word describes "psk" and the high half "psk2", with 1 for tkip, 4 for aes
// and 5 for both. When both halves are set the low one names the cipher: 0x04000100 has aes above
// and tkip below and reports "tkip". A zero word with the privacy bit means "wep".
TEST_F(SiteSurvey, SecurityAndCipher)
{
	const struct {
		uint16_t capability;
		uint32_t word;
		const char *security;
		const char *crypto;
	} cases[] = {
		{privacy, 0x05000500, "psk psk2", "tkip+aes"},
		{privacy, 0x04000000, "psk2", "aes"},
		{privacy, 0x00000400, "psk", "aes"},
		{privacy, 0x00000100, "psk", "tkip"},
		{privacy, 0x04000100, "psk psk2", "tkip"},
		{privacy, 0x04000200, "psk psk2", ""},  // WPA's unknown cipher wins
		{privacy, 0x00000000, "wep", ""},
		{0x0000, 0x05000500, "none", ""},
		{0x0001, 0x04000000, "none", ""},
	};
	std::vector<Bss> list;
	for (const auto &c : cases)
		list.push_back({.security = c.word, .capability = c.capability});
	serve(list);
	survey::Scan r;
	survey::scan("wlan0", r);
	ASSERT_EQ(r.list.count, std::size(cases));
	for (size_t i = 0; i < std::size(cases); i++) {
		EXPECT_STREQ(r.list.entries[i].security, cases[i].security) << std::hex << cases[i].word;
		EXPECT_STREQ(r.list.entries[i].crypto, cases[i].crypto) << std::hex << cases[i].word;
	}
}

// The value is the unsigned byte minus 100 with no clamping, so 255 gives 155. Read as a signed
// char, the same byte would give -101.
TEST_F(SiteSurvey, SignalIsDbm)
{
	const struct {
		uint8_t byte;
		int dbm;
	} cases[] = {{40, -60}, {100, 0}, {0, -100}, {255, 155}};
	std::vector<Bss> list;
	for (const auto &c : cases)
		list.push_back({.signal = c.byte});
	serve(list);
	survey::Scan r;
	survey::scan("wlan0", r);
	ASSERT_EQ(r.list.count, std::size(cases));
	for (size_t i = 0; i < std::size(cases); i++)
		EXPECT_EQ(r.list.entries[i].signal, cases[i].dbm) << int(cases[i].byte);
}

// The decoded name has room for 31 bytes and its terminator. Sixteen two-byte characters grow to
// 48 bytes in UTF-8, so ten of them (30 bytes) are kept, because an eleventh would need 33. Bytes
// that do not convert stay as they came and are labelled like UTF-8.
TEST_F(SiteSurvey, SsidEncodings)
{
	std::string gb16;
	std::string utf8_10;
	for (int i = 0; i < 16; i++)
		gb16 += "\xB0\xA1";
	for (int i = 0; i < 10; i++)
		utf8_10 += "\xE5\x95\x8A";
	const struct {
		const char *what;
		std::string raw;
		std::string ssid;
		const char *encode;
	} cases[] = {
		{"GB2312", "\xB0\xA1\xB0\xA2-2.4G", "\xE5\x95\x8A\xE9\x98\xBF-2.4G", "gb2312"},
		{"UTF-8", "\xE5\x95\x8A\xE9\x98\xBF", "\xE5\x95\x8A\xE9\x98\xBF", "utf8 or other"},
		{"ascii", "CMCC-Guest", "CMCC-Guest", "utf8 or other"},
		{"GB2312 that does not convert", "\xA4\xA2\xA4\xA4", "\xA4\xA2\xA4\xA4", "utf8 or other"},
		{"16 hanzi cut at a character", gb16, utf8_10, "gb2312"},
		{"no terminator in the record", std::string(90, 'A'), std::string(31, 'A'), "utf8 or other"},
	};
	std::vector<Bss> list;
	for (const auto &c : cases)
		list.push_back({.ssid = c.raw});
	serve(list);
	survey::Scan r;
	survey::scan("wlan0", r);
	ASSERT_EQ(r.list.count, std::size(cases));
	for (size_t i = 0; i < std::size(cases); i++) {
		EXPECT_EQ(std::string(r.list.entries[i].ssid), cases[i].ssid) << cases[i].what;
		EXPECT_STREQ(r.list.entries[i].encode, cases[i].encode) << cases[i].what;
	}
}

TEST_F(SiteSurvey, KeepsTheFirst64)
{
	std::vector<Bss> list;
	// Channels 1 to 100 number the records, so the check below shows that the first 64 are kept in
	// order and 65 to 100 are dropped.
	for (int i = 0; i < 100; i++)
		list.push_back({.channel = uint8_t(i + 1)});
	serve(list);
	survey::Scan r;
	survey::scan("wlan0", r);
	ASSERT_EQ(r.list.count, 64u);
	for (uint32_t i = 0; i < 64; i++)
		EXPECT_EQ(r.list.entries[i].channel, i + 1);
}

TEST_F(SiteSurvey, MoreRecordsAnnouncedThanSent)
{
	// The announced count sets the length of the list. The two records that were not sent decode
	// as all zeros, which gives width 20, no security and a signal of 0 - 100 = -100.
	serve({Bss{}}, 3);
	survey::Scan r;
	survey::scan("wlan0", r);
	ASSERT_EQ(r.list.count, 3u);
	const SiteSurveyEntry &e = r.list.entries[2];
	EXPECT_STREQ(e.ssid, "");
	EXPECT_STREQ(e.mac, "000000000000");
	EXPECT_EQ(e.band_width, 20u);
	EXPECT_STREQ(e.nettype, "unknow");
	EXPECT_STREQ(e.security, "none");
	EXPECT_EQ(e.signal, -100);
}

TEST_F(SiteSurvey, NoAccessPoint)
{
	// Finding nothing is a success: the result holds only its 4-byte count, no entries are
	// allocated and nothing is printed.
	serve({});
	survey::Scan r;
	survey::scan("wlan0", r);
	EXPECT_EQ(r.rc, 4);
	EXPECT_EQ(r.list.count, 0u);
	EXPECT_EQ(r.list.entries, nullptr);
	EXPECT_EQ(r.out, "");
}

TEST_F(SiteSurvey, SurveyNotStarted)
{
	// The status byte comes back as the return value: "keep" leaves the preset 255 and "status 3"
	// gives 3. A refused scan is thus positive, and only the untouched list tells it from a data
	// length.
	const struct {
		const char *script;
		int rc;
	} cases[] = {{"status keep\n", 255}, {"status 3\n", 3}};
	for (const auto &c : cases) {
		// Clears the log as well as the script, so that the count of scanResult requests below
		// covers this case alone.
		wlan_fake::reset();
		wlan_fake::write("wlan.scan", c.script);
		survey::Scan r;
		survey::scan("wlan0", r);
		EXPECT_EQ(r.rc, c.rc) << c.script;
		EXPECT_THAT(r.err, MatchesRegex("\\[ ERROR \\]\\[ do_wl_scan:186 \\] rtl_wl_scan failed\n"));
		EXPECT_EQ(r.list.count, 0xDEADu) << "untouched";
		EXPECT_EQ(survey::count_of(wlan_fake::log(), "scanResult"), 0u);
	}
}

TEST_F(SiteSurvey, NotAWirelessInterface)
{
	survey::Scan r;
	survey::scan("eth0", r);
	EXPECT_EQ(r.rc, 255) << "the preset status byte stays";
	// MatchesRegex must match the whole text, so the leading .* stands for the start of the inner
	// message while the outer line is checked in full.
	EXPECT_THAT(r.err, MatchesRegex(".*Get wireless ifname\\[eth0\\] cmdname\\[scanReq\\] failed\n"
					"\\[ ERROR \\]\\[ do_wl_scan:186 \\] rtl_wl_scan failed\n"));
	EXPECT_EQ(r.list.count, 0xDEADu);
}

// Too long for the driver's requests: an argument error, the driver never asked.
TEST_F(SiteSurvey, InterfaceNameTooLongIsAnArgumentError)
{
	// The name has 16 characters, one more than a Linux interface request holds beside its
	// terminator. The -1 without a message sets this apart from the 255 of a refused scan.
	survey::Scan r;
	survey::scan("wlan0-0123456789", r);
	EXPECT_EQ(r.rc, -1);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.list.count, 0xDEADu);
	EXPECT_EQ(survey::count_of(wlan_fake::log(), "scanReq"), 0u);
}

TEST_F(SiteSurvey, ResultRequestFails)
{
	// The file holds the errno to fail with; 5 is EIO. The scan itself was accepted, so this
	// failure is -1 and not a status byte.
	wlan_fake::write("wlan.fail.scanResult", "5");
	survey::Scan r;
	survey::scan("wlan0", r);
	EXPECT_EQ(r.rc, -1);
	EXPECT_THAT(r.err, MatchesRegex(".*exec ioctl\\[scanResult\\] failed : " + std::string(std::strerror(EIO)) + "\n"
					"\\[ ERROR \\]\\[ do_wl_scan:194 \\] rtl_get_scanResult failed\n"));
	EXPECT_EQ(r.list.count, 0xDEADu);
}

class Stations : public testing::Test {
protected:
	// An empty saved_root means root_with never ran and there is nothing to undo.
	// ReadsTheActiveLine also calls this after each case, so that the next root_with saves the
	// real root and not the temporary one.
	void TearDown() override
	{
		if (!saved_root.empty())
			setenv("PELORIX_ROOT", saved_root.c_str(), 1);
	}

	// A root of its own whose wlan0 table holds text (none when null).
	void root_with(const char *text)
	{
		saved_root = std::getenv("PELORIX_ROOT");
		auto root = std::filesystem::temp_directory_path() / "stations";
		// A table left by an earlier case would otherwise still be there when text is null.
		std::filesystem::remove_all(root);
		std::filesystem::create_directories(root / "proc/wlan0");
		if (text)
			std::ofstream(root / "proc/wlan0/sta_info") << text;
		setenv("PELORIX_ROOT", root.c_str(), 1);
	}

	std::string saved_root;
};

TEST_F(Stations, CountsFromTheFixtureTables)
{
	// Index 1 is wlan0's table. Indexes without stations or out of range, -1 included, count 0 and
	// are not reported as errors.
	const int expected[] = {0, 3, 1, 2, 0, 0};
	for (int index = 0; index <= 5; index++)
		EXPECT_EQ(get_wifi_clients_num(index), expected[index]) << index;
	EXPECT_EQ(get_wifi_clients_num(-1), 0);
}

TEST_F(Stations, ReadsTheActiveLine)
{
	// The first "active:" decides, and its number must stand on the same line: the 7 below a bare
	// label is not taken.
	const struct {
		const char *what;
		const char *text;
		int count;
	} cases[] = {
		{"header line", "-- STA info table -- (active: 3)\n1: stat_info...\n", 3},
		{"later line", "-- STA info table --\n  active: 12\n", 12},
		{"first of two", "active: 4\nactive: 9\n", 4},
		{"no label", "-- STA info table --\n1: stat_info...\n", 0},
		{"empty", "", 0},
		{"label ends the file", "active:", 0},
		{"label ends the line", "active:\n7\n", 0},
	};
	for (const auto &c : cases) {
		root_with(c.text);
		EXPECT_EQ(get_wifi_clients_num(1), c.count) << c.what;
		TearDown();
	}
	root_with(nullptr);
	EXPECT_EQ(get_wifi_clients_num(1), 0) << "missing table";
}

} // namespace
