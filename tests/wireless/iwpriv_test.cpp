// Private commands with typed arguments and answers, as the fake driver
// receives and answers them.

#include "pelorix.h"
#include "support/wlan_fake.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iwlib.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <unistd.h>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::MatchesRegex;
using testing::StartsWith;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using wlan_fake::Bytes;

namespace {

// Each row gives the request number, the descriptor of the arguments, the descriptor of the answer
// and the name. A descriptor joins a type, a fixed-size mark and a count: 0x4802 is int, fixed, 2.
// A row without a name carries the sub-command whose descriptors it shares, so 0x0005 int4sub
// travels on 0x8BE3, and changing one of the pair means changing the other.
const char table[] =
	"0x89F1 0x2400 0x0000 set_mib\n"
	"0x89F2 0x2400 0x1400 get_mib\n"
	"0x8BE0 0x2400 0x0000 text\n"      // char 1024
	"0x8BE1 0x4802 0x0000 int2\n"      // fixed int x2, 8 bytes
	"0x8BE2 0x4804 0x0000 int4\n"      // fixed int x4, 16 bytes
	"0x0005 0x4804 0x0000 int4sub\n"   // its sub-command twin
	"0x8BE3 0x4804 0x0000\n"           // carrier of int4sub
	"0x000B 0x4802 0x0000 int2sub\n"   // fixed int x2: 4 + 8 bytes still inline
	"0x8BD0 0x4802 0x0000\n"           // carrier of int2sub
	"0x000D 0x0000 0x4802 getint2sub\n" // no set arguments, answer inline
	"0x8BD1 0x0000 0x4802\n"           // carrier of getint2sub
	"0x0007 0x2400 0x0000 textsub\n"
	"0x8BE4 0x2400 0x0000\n"           // carrier of textsub
	"0x0009 0x1801 0x0000 orphan\n"    // sub-command without a carrier
	"0x8BE5 0x5002 0x0000 freq\n"      // float x2
	"0x8BE6 0x6002 0x0000 addr\n"      // address x2
	"0x8BE7 0x1010 0x0000 bytes\n"     // byte x16
	"0x8BE8 0x3001 0x0000 oddset\n"    // type no driver defines
	"0x8BE9 0x0000 0x4804 getint4\n"   // fixed int x4, inline answer
	"0x8BEA 0x0000 0x5004 getfreq\n"
	"0x8BEB 0x0000 0x6004 getaddr\n"
	"0x8BEC 0x0000 0x2010 getchar\n"   // char x16
	"0x8BED 0x0000 0x1010 getbyte\n"
	"0x8BEE 0x0000 0x7001 oddget\n"
	"0x8BEF 0x0000 0x4004 getint\n"   // int, at most 4
	"0x8BDF 0x0000 0x47FF getmany\n"; // int, at most 2047: 8188 bytes

// What one run left behind: the return code, the text on stderr and the answer as text.
struct Result {
	int rc;
	std::string err;
	std::string out;
};

// Runs argv on wlan0 through its own socket; out is a 64-byte text buffer.
Result run(const std::vector<const char *> &args, int outlen = 64, int mode = 1)
{
	// The runner takes char pointers as a main function would, hence the const_cast. The pointers
	// still refer to the caller's strings, which outlive the call.
	std::vector<char *> argv;
	for (const char *a : args)
		argv.push_back(const_cast<char *>(a));
	// outlen must not exceed these 64 bytes, as it is passed on unchecked. The zeros make an
	// answer that was never written read as an empty text.
	char out[64] = {};
	int sock = iw_sockets_open();
	// Capturing starts after the socket is open and ends right after the call, so err holds what
	// the run itself printed.
	CaptureStderr();
	int rc = iwpriv_set_private(sock, argv.data(), int(argv.size()), "wlan0", out, outlen, mode);
	std::string err = GetCapturedStderr();
	::close(sock);
	return {rc, err, std::string(out, strnlen(out, sizeof out))};
}

std::string as_text(const Bytes &b) { return std::string(b.begin(), b.end()); }

// Builds a raw frequency answer with iwlib's own conversion, so the bytes have the layout the
// runner expects to decode.
Bytes freq_bytes(std::initializer_list<double> values)
{
	Bytes out;
	for (double v : values) {
		iwfreq f = {};
		iw_float2freq(v, &f);
		auto p = reinterpret_cast<const uint8_t *>(&f);
		out.insert(out.end(), p, p + sizeof f);
	}
	return out;
}

Bytes addr_bytes(std::initializer_list<Bytes> macs)
{
	Bytes out;
	for (const Bytes &mac : macs) {
		// The address starts right after the family, and the unused tail stays zero. Each entry is
		// a whole sockaddr, not just the six address bytes.
		sockaddr sa = {};
		sa.sa_family = ARPHRD_ETHER;
		std::memcpy(sa.sa_data, mac.data(), mac.size());
		auto p = reinterpret_cast<const uint8_t *>(&sa);
		out.insert(out.end(), p, p + sizeof sa);
	}
	return out;
}

class Iwpriv : public testing::Test {
protected:
	void SetUp() override
	{
		// The table is written after the reset; loops that reset for each case have to write it
		// again too.
		wlan_fake::reset();
		wlan_fake::write("wlan.priv", table);
	}

	// The private request of the run: the last line the driver logged.
	std::string request() { return wlan_fake::log().back(); }
};

TEST_F(Iwpriv, SetMibSendsTheTextByPointerAndGetMibReadsItBack)
{
	EXPECT_EQ(ioctl_set_mib("wlan0", "channel", "6"), 0);
	// The first call fetches the command table and the second sends the request. The length counts
	// the terminator: "channel=6" has 9 characters, so 10 bytes go out.
	EXPECT_THAT(wlan_fake::log(), ElementsAre("wlan0 8B0D SIOCGIWPRIV len=128",
						  "wlan0 89F1 set_mib ptr len=10 flags=0 data=6368616e6e656c3d3600"));

	char out[16] = {};
	EXPECT_EQ(ioctl_get_mib("wlan0", "channel", out, sizeof out, 1), 0);
	EXPECT_STREQ(out, "6");
	CaptureStderr();
	EXPECT_EQ(ioctl_get_mib("wlan1", "channel", out, sizeof out, 1), -1) << "each radio has its own MIBs";
	GetCapturedStderr();
}

TEST_F(Iwpriv, MibTextIsCutTo1023Characters)
{
	std::string value(2000, 'v');
	EXPECT_EQ(ioctl_set_mib("wlan0", "ssid", value.c_str()), 0);
	// The limit covers name and value together. "ssid=" takes 5 of the 1023 characters, which
	// leaves 1018 for the value.
	EXPECT_EQ(wlan_fake::read("wlan.mib.wlan0.ssid"), std::string(1023 - 5, 'v'));
}

TEST_F(Iwpriv, ArgumentsArePlacedAsTheDescriptorSays)
{
	// A leading "[3]" is a sub-command number and goes into flags, but a number from the table
	// wins: textsub sends 7. Up to 16 bytes travel inline, with the sub-command in front: int2sub
	// needs 4 + 8 = 12 and fits, int4sub needs 4 + 16 = 20 and goes by pointer with flags 5.
	// Surplus arguments to a fixed command are dropped, as the third one of int2.
	const struct {
		std::vector<const char *> args;
		// Numbers follow the C prefixes, so "0x10" is 16 and "010" is 8. Bytes keep the low eight
		// bits: 300 is 0x12C and leaves 2c, while "abc" has no digits and gives 00.
		const char *request;
	} cases[] = {
		{{"text", "[3]", "hello"}, "wlan0 8BE0 text ptr len=6 flags=3 data=68656c6c6f00"},
		{{"text"}, "wlan0 8BE0 text ptr len=1 flags=0 data=00"},
		{{"textsub", "[3]", "hi"}, "wlan0 8BE4 textsub ptr len=3 flags=7 data=686900"},
		{{"int2", "1", "2", "3"}, "wlan0 8BE1 int2 inline data=01000000020000000000000000000000"},
		{{"int4", "1", "0x10", "-1", "010"}, "wlan0 8BE2 int4 inline data=0100000010000000ffffffff08000000"},
		{{"int4sub", "1", "2", "3", "4"},
		 "wlan0 8BE3 int4sub ptr len=4 flags=5 data=01000000020000000300000004000000"},
		{{"int2sub", "1", "2"}, "wlan0 8BD0 int2sub inline data=0b000000010000000200000000000000"},
		{{"getint2sub", "[9]"}, "wlan0 8BD1 getint2sub inline data=0d000000000000000000000000000000"},
		{{"bytes", "1", "0x7f", "-1", "300", "abc"}, "wlan0 8BE7 bytes ptr len=5 flags=0 data=017fff2c00"},
		{{"addr", "00:1A:2B:3C:4D:5E"}, "wlan0 8BE6 addr ptr len=1 flags=0 data=0100001a2b3c4d5e0000000000000000"},
	};
	for (const auto &c : cases) {
		wlan_fake::reset();
		wlan_fake::write("wlan.priv", table);
		EXPECT_EQ(run(c.args).rc, 0) << c.request;
		EXPECT_EQ(request(), c.request);
	}
}

TEST_F(Iwpriv, FloatsTakeTheirUnitLetters)
{
	ASSERT_EQ(run({"freq", "2.412G", "5M"}).rc, 0);
	Bytes data = wlan_fake::logged_data(request());
	// The size is checked before the copy, so memcpy never reads past the logged data.
	ASSERT_EQ(data.size(), 2 * sizeof(iwfreq));
	iwfreq f[2];
	std::memcpy(f, data.data(), sizeof f);
	EXPECT_DOUBLE_EQ(iw_freq2float(&f[0]), 2.412e9);
	EXPECT_DOUBLE_EQ(iw_freq2float(&f[1]), 5e6);

	ASSERT_EQ(run({"freq", "2.5k"}).rc, 0);
	data = wlan_fake::logged_data(request());
	// One argument was given this time, so one element is copied; f[1] still holds the value of
	// the first run.
	std::memcpy(f, data.data(), sizeof f[0]);
	EXPECT_DOUBLE_EQ(iw_freq2float(&f[0]), 2500);
}

TEST_F(Iwpriv, RefusedArguments)
{
	const struct {
		std::vector<const char *> args;
		// The number the runner prints in its message, which tells the refusals apart.
		int num;
		const char *message;
		const char *iwlib = ""; // what iwlib prints first
	} cases[] = {
		{{"int2", "7"}, 143, "The command int2 needs exactly 2 argument\\(s\\)\\.\\.\\.\n"},
		{{"freq", "2.4G", "abc"}, 119, "Invalid float \\[abc\\]\\.\\.\\.\n"},
		{{"addr", "zz:zz:zz"}, 134, "Invalid address \\[zz:zz:zz\\]\\.\\.\\.\n",
		 "Invalid hardware address zz:zz:zz\n"},
		{{"nosuch", "1"}, 210, "Invalid command : nosuch\n"},
		{{"orphan", "1"}, 217, "Invalid private ioctl definition for : orphan\n"},
		{{"oddset", "1"}, 139, "Not implemented\\.\\.\\.\n"},
	};
	for (const auto &c : cases) {
		wlan_fake::reset();
		wlan_fake::write("wlan.priv", table);
		Result r = run(c.args);
		EXPECT_EQ(r.rc, -1) << c.args[0];
		// iwlib prints to the same stream before the runner does, so its text has to come first.
		// MatchesRegex matches the whole capture, so an extra message would fail the case.
		EXPECT_THAT(r.err, MatchesRegex(std::string(c.iwlib) + "\\[ ERROR \\]\\[ set_private_cmd:" +
						std::to_string(c.num) + " \\] " + c.message))
			<< c.args[0];
		EXPECT_THAT(wlan_fake::log(), ElementsAre("wlan0 8B0D SIOCGIWPRIV len=128")) << "nothing sent";
	}
}

TEST_F(Iwpriv, RefusedRequestNamesTheSystemError)
{
	// Makes the fake driver refuse this command with error 95, which is EOPNOTSUPP on Linux. The
	// expected text is taken from strerror rather than spelled out.
	wlan_fake::write("wlan.fail.text", "95");
	Result r = run({"text", "x"});
	EXPECT_EQ(r.rc, -1);
	EXPECT_THAT(r.err, MatchesRegex("\\[ ERROR \\]\\[ set_private_cmd:251 \\] Interface doesn't accept private ioctl\\.\\.\\.\n"
					"\\[ ERROR \\]\\[ set_private_cmd:252 \\] text \\(8BE0\\): " +
					std::string(std::strerror(EOPNOTSUPP)) + "\n"));
}

TEST_F(Iwpriv, InterfaceWithoutPrivateCommands)
{
	wlan_fake::write("wlan.priv.wlan1", "");
	char *argv[] = {const_cast<char *>("text"), const_cast<char *>("x")};
	int sock = iw_sockets_open();
	CaptureStderr();
	EXPECT_EQ(iwpriv_set_private(sock, argv, 2, "wlan1", nullptr, 0, 0), -1);
	EXPECT_EQ(iwpriv_set_private(sock, argv, 2, "eth0", nullptr, 0, 0), -1);
	EXPECT_EQ(iwpriv_set_private(sock, argv, 2, "wlan0-vap0-wlan0-vap1", nullptr, 0, 0), -1);
	std::string err = GetCapturedStderr();
	::close(sock);
	// Names are padded to 8 characters and cut at 16, with two spaces after them: "wlan1" is
	// followed by 3 + 2 spaces, and the 21-character name loses its last 5.
	EXPECT_THAT(err, MatchesRegex("\\[ ERROR \\]\\[ iwpriv_set_private:289 \\] wlan1     no private ioctls\\.\n"
				      "\\[ ERROR \\]\\[ iwpriv_set_private:289 \\] eth0      no private ioctls\\.\n"
				      "\\[ ERROR \\]\\[ iwpriv_set_private:289 \\] wlan0-vap0-wlan0  no private ioctls\\.\n"));
}

TEST_F(Iwpriv, AnswersAreWrittenAsText)
{
	int32_t ints[] = {1, -2, 30, 400};
	// Elements are joined without a separator, so 1, -2, 30 and 400 become "1-230400" and can't be
	// split again. Frequencies get the largest fitting unit, 2400 giving "2.4k", and byte answers
	// are copied as characters just like char ones.
	const struct {
		const char *cmd;
		Bytes answer;
		const char *text;
	} cases[] = {
		{"getint4", Bytes(reinterpret_cast<uint8_t *>(ints), reinterpret_cast<uint8_t *>(ints + 4)), "1-230400"},
		{"getfreq", freq_bytes({2.412e9, 5e6, 2400}), "2.412G5M2.4k"},
		{"getaddr", addr_bytes({{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}, {1, 2, 3, 4, 5, 0xff}}),
		 "00:1A:2B:3C:4D:5E01:02:03:04:05:FF"},
		{"getchar", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "hello world"},
		{"getbyte", {'a', 'b', 'c'}, "abc"},
	};
	for (const auto &c : cases) {
		wlan_fake::write(std::string("wlan.answer.") + c.cmd, as_text(c.answer));
		Result r = run({c.cmd});
		EXPECT_EQ(r.rc, 0) << c.cmd;
		EXPECT_EQ(r.err, "") << c.cmd;
		EXPECT_EQ(r.out, c.text) << c.cmd;
	}
}

TEST_F(Iwpriv, TextAnswersStayWithinTheBuffer)
{
	wlan_fake::write("wlan.answer.getchar", "hello world");
	char out[8];
	std::memset(out, '#', sizeof out);
	char *argv[] = {const_cast<char *>("getchar")};
	int sock = iw_sockets_open();
	// With a size of 6, five characters and the terminator fit. The '#' marks in the last two
	// bytes show that nothing was written past the given size.
	EXPECT_EQ(iwpriv_set_private(sock, argv, 1, "wlan0", out, 6, 1), 0);
	EXPECT_EQ(std::string(out, 8), std::string("hello\0##", 8));
	EXPECT_EQ(iwpriv_set_private(sock, argv, 1, "wlan0", nullptr, 0, 1), 0) << "no buffer, still run";
	::close(sock);
}

TEST_F(Iwpriv, UnknownAnswerTypeFailsAfterTheRequest)
{
	// The answer's type is looked at after the request has gone out, so -1 here does not mean that
	// the driver did nothing. An unknown argument type, as in oddset, is refused before anything
	// is sent.
	Result r = run({"oddget"});
	EXPECT_EQ(r.rc, -1);
	EXPECT_THAT(r.err, MatchesRegex("\\[ ERROR \\]\\[ set_private_cmd:193 \\] Not yet implemented\\.\\.\\.\n"));
	EXPECT_THAT(request(), StartsWith("wlan0 8BEE oddget "));
}

TEST_F(Iwpriv, GetMibRawBytesAndText)
{
	wlan_fake::write("wlan.mib.wlan0.hwaddr", "abcdef");
	// Mode 0 copies raw bytes up to the size and adds no terminator: size 4 gives "abcd". Mode 1
	// keeps one byte for the terminator, so the same size gives "abc" and a zero. Bytes beyond the
	// answer keep their '#' in both modes.
	const struct {
		int size;
		int mode;
		std::string out;
	} cases[] = {
		{4, 0, std::string("abcd####", 8)},
		{16, 0, std::string("abcdef##", 8)},
		{4, 1, std::string("abc\0####", 8)},
		{8, 1, std::string("abcdef\0#", 8)},
	};
	for (const auto &c : cases) {
		char out[32];
		std::memset(out, '#', sizeof out);
		EXPECT_EQ(ioctl_get_mib("wlan0", "hwaddr", out, c.size, c.mode), 0) << c.size << " " << c.mode;
		EXPECT_EQ(std::string(out, 8), c.out) << c.size << " " << c.mode;
	}
	CaptureStderr();
	char out[8];
	EXPECT_EQ(ioctl_get_mib("wlan0", "nosuch", out, sizeof out, 0), -1);
	EXPECT_THAT(GetCapturedStderr(), MatchesRegex(".*get_mib \\(89F2\\): Invalid argument\n"));
}

// What the driver claims or sends never takes the runner past its buffers.
TEST_F(Iwpriv, DriverAnswersStayWithinTheDescriptor)
{
	int32_t two[] = {1, 2};
	wlan_fake::write("wlan.answer.getint", std::string(reinterpret_cast<char *>(two), sizeof two));
	// The driver claims 4000 elements but supplies two. The descriptor allows four, so the text is
	// 1, 2 and two zeros.
	wlan_fake::write("wlan.length.getint", "4000");
	Result r = run({"getint"});
	EXPECT_EQ(r.rc, 0);
	EXPECT_EQ(r.out, "1200") << "four elements at most, whatever the driver claims";

	std::vector<int32_t> many(2047, 7);
	wlan_fake::write("wlan.answer.getmany",
			 std::string(reinterpret_cast<char *>(many.data()), many.size() * sizeof many[0]));
	r = run({"getmany"});
	EXPECT_EQ(r.rc, 0);
	// The 2047 answers would make 2047 digits; the 64-byte text buffer holds 63 of them and the
	// terminator.
	EXPECT_EQ(r.out, std::string(63, '7'));

	// The claimed table length goes far beyond the rows in the table. Searching for an unknown
	// name must still end with the ordinary refusal.
	wlan_fake::write("wlan.length.SIOCGIWPRIV", "1000");
	r = run({"nosuch"});
	EXPECT_EQ(r.rc, -1);
	EXPECT_THAT(r.err, MatchesRegex(".*Invalid command : nosuch\n"));
}

} // namespace
