// Named driver commands and interface checks, as the fake driver sees them.

#include "pelorix.h"
#include "support/wlan_fake.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using testing::ElementsAre;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::StartsWith;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Each row starts with the request number and ends with the command name. The built-in names sit
// at other numbers on purpose: a lookup through this table would show up in the log as 8BF3
// instead of 8B33.
const char table[] =
	"0x89F1 0x2400 0x0000 set_mib\n"
	"0x8BE1 0x2040 0x0000 zero\n"
	"0x8BE2 0x2040 0x1040 answer\n"
	// the driver's own rows for the built-in names, at other numbers
	"0x8BF3 0x0000 0x0000 scanReq\n"
	"0x8BF4 0x0000 0x0000 scanResult\n"
	"0x8BF0 0x0000 0x0000 getClientReq\n";

class WlIoctl : public testing::Test {
protected:
	// The reset deletes every file whose name starts with "wlan.", so the table has to be written
	// after it.
	void SetUp() override
	{
		wlan_fake::reset();
		wlan_fake::write("wlan.priv", table);
	}

	// do_rtl_wlioctl_cmd with its stderr.
	int run(const char *ifname, const char *cmd, void *buf, int len, std::string &err)
	{
		CaptureStderr();
		int rc = do_rtl_wlioctl_cmd(ifname, cmd, buf, len);
		err = GetCapturedStderr();
		return rc;
	}
};

TEST_F(WlIoctl, BuiltinNamesResolveWithoutAskingTheDriver)
{
	const struct {
		const char *name;
		const char *request;
	} cases[] = {
		{"scanReq", "wlan0 8B33 "},
		{"scanResult", "wlan0 8B34 "},
		{"getClientReq", "wlan0 8B30 "},
	};
	for (const auto &c : cases) {
		// Each case needs an empty log, since the check below accepts exactly two lines; a
		// SIOCGIWPRIV line would mean that the driver's table was asked.
		wlan_fake::reset();
		wlan_fake::write("wlan.priv", table);
		uint8_t buf[16] = {0xFF};
		std::string err;
		EXPECT_GE(run("wlan0", c.name, buf, sizeof buf, err), 0) << c.name;
		EXPECT_EQ(err, "") << c.name;
		EXPECT_THAT(wlan_fake::log(), ElementsAre("wlan0 8B01 SIOCGIWNAME", StartsWith(c.request)))
			<< c.name;
	}
}

TEST_F(WlIoctl, DriverCommandsResolveThroughItsTable)
{
	// The length and not the string decides what is sent: 10 bytes go out as the four letters and
	// six zeros.
	char buf[64] = "ssid";
	std::string err;
	EXPECT_EQ(run("wlan0", "zero", buf, 10, err), 0) << "a zero-length answer is a success";
	EXPECT_EQ(err, "");
	EXPECT_THAT(wlan_fake::log(), ElementsAre("wlan0 8B01 SIOCGIWNAME", "wlan0 8B0D SIOCGIWPRIV len=128",
						  "wlan0 8BE1 zero ptr len=10 flags=0 data=73736964000000000000"));

	// The buffer serves both ways, and the return value is the length of the answer. These five
	// bytes bring no terminator, so the zeroed buffer supplies it.
	wlan_fake::write("wlan.answer.answer", "12345");
	std::memset(buf, 0, sizeof buf);
	EXPECT_EQ(run("wlan0-vap0", "answer", buf, sizeof buf, err), 5);
	EXPECT_STREQ(buf, "12345");
}

TEST_F(WlIoctl, LowSixteenBitsOfTheLengthAreSent)
{
	// The length field of a wireless request has 16 bits, so 0x10003 goes out as 3 and the 64-byte
	// buffer is ample.
	char buf[64] = {};
	std::string err;
	EXPECT_EQ(run("wlan1", "zero", buf, 0x10000 + 3, err), 0);
	EXPECT_THAT(wlan_fake::log().back(), StartsWith("wlan1 8BE1 zero ptr len=3 "));
}

TEST_F(WlIoctl, UnknownNamePrintsBothLines)
{
	char buf[8] = {};
	std::string err;
	EXPECT_EQ(run("wlan0", "nosuch", buf, sizeof buf, err), -1);
	// The lookup and its caller each print a line. The second has no newline, and the pattern has
	// to end there because the whole text must match.
	EXPECT_THAT(err, MatchesRegex("\\[ ERROR \\]\\[ find_cmd_by_cmdname:77 \\] Invalid command : nosuch\n"
				      "\\[ ERROR \\]\\[ do_rtl_wlioctl_cmd:110 \\] ioctl\\[nosuch\\] cmd not find!"));
	EXPECT_THAT(wlan_fake::log(), ElementsAre("wlan0 8B01 SIOCGIWNAME", "wlan0 8B0D SIOCGIWPRIV len=128"));
}

TEST_F(WlIoctl, DriverWithoutPrivateCommands)
{
	// An empty table for wlan1 alone overrides the general one, so even "zero" cannot be found
	// there.
	wlan_fake::write("wlan.priv.wlan1", "");
	char buf[8] = {};
	std::string err;
	EXPECT_EQ(run("wlan1", "zero", buf, sizeof buf, err), -1);
	EXPECT_THAT(err, MatchesRegex("\\[ ERROR \\]\\[ find_cmd_by_cmdname:71 \\] get ioctl all command info fail!"
				      "\\[ ERROR \\]\\[ do_rtl_wlioctl_cmd:110 \\] ioctl\\[zero\\] cmd not find!"));
}

TEST_F(WlIoctl, OnlyWirelessInterfacesAreAsked)
{
	// Every name is put to the system with 8B01, and a wireless-looking one such as wlan2 is
	// refused like eth0. No command follows a failed check.
	const char *const others[] = {"eth0", "br0", "wlan2", "nosuch0"};
	for (const char *ifname : others) {
		wlan_fake::reset();
		char buf[8] = {};
		std::string err;
		EXPECT_EQ(run(ifname, "zero", buf, sizeof buf, err), -1) << ifname;
		EXPECT_THAT(err, MatchesRegex("\\[ ERROR \\]\\[ do_rtl_wlioctl_cmd:105 \\] Get wireless ifname\\[" +
					      std::string(ifname) + "\\] cmdname\\[zero\\] failed\n"))
			<< ifname;
		EXPECT_THAT(wlan_fake::log(), ElementsAre(std::string(ifname) + " 8B01 forwarded")) << ifname;
	}
}

TEST_F(WlIoctl, LongNamesAreRefusedNotCut)
{
	// Cut to the 15 characters that fit, the name would become wlan0-vap0-wlan, a different
	// interface. The empty log shows that it is refused before any request.
	char buf[8] = {};
	std::string err;
	EXPECT_EQ(run("wlan0-vap0-wlan0", "zero", buf, sizeof buf, err), -1);
	EXPECT_THAT(err, MatchesRegex(".*Get wireless ifname\\[wlan0-vap0-wlan0\\] cmdname\\[zero\\] failed\n"));
	EXPECT_EQ(wl_ifname_check("wlan0-vap0-wlan0"), -1);
	EXPECT_THAT(wlan_fake::log(), IsEmpty());
}

TEST_F(WlIoctl, FailedCommandNamesTheSystemError)
{
	// The file holds the errno; 95 is EOPNOTSUPP on Linux for x86 and ARM.
	wlan_fake::write("wlan.fail.zero", "95");
	char buf[8] = {};
	std::string err;
	EXPECT_EQ(run("wlan0", "zero", buf, sizeof buf, err), -1);
	// The running C library's words (glibc and musl differ).
	EXPECT_THAT(err, MatchesRegex("\\[ ERROR \\]\\[ do_rtl_wlioctl_cmd:116 \\] exec ioctl\\[zero\\] failed : " +
				      std::string(std::strerror(EOPNOTSUPP)) + "\n"));
}

TEST_F(WlIoctl, IfnameCheck)
{
	// The check itself prints nothing for a refused name; the message about the interface comes
	// from do_rtl_wlioctl_cmd.
	const struct {
		const char *ifname;
		int expected;
	} cases[] = {
		{"wlan0", 0}, {"wlan0-vap0", 0}, {"wlan1", 0}, {"wlan1-vap0", 0},
		{"wlan1-vap1", -1}, {"eth0", -1}, {"lo", -1}, {"", -1}, {"nosuch0", -1},
	};
	for (const auto &c : cases) {
		CaptureStderr();
		EXPECT_EQ(wl_ifname_check(c.ifname), c.expected) << c.ifname;
		EXPECT_EQ(GetCapturedStderr(), "") << c.ifname;
	}
}

TEST_F(WlIoctl, WifiMibIssuesTheGivenRequest)
{
	// The request number is used as given, so the log shows neither an interface check nor a table
	// lookup. The size of 10 includes the terminator, seen as the final 00.
	char text[] = "channel=6";
	EXPECT_EQ(wlioctl_wifi_mib("wlan0", 0x89F1, text, sizeof text), 0);
	EXPECT_THAT(wlan_fake::log(), ElementsAre("wlan0 89F1 set_mib ptr len=10 flags=0 data=6368616e6e656c3d3600"));
	EXPECT_EQ(wlan_fake::read("wlan.mib.wlan0.channel"), "6");

	// Both failures return -1 in silence, unlike those of the named commands.
	CaptureStderr();
	EXPECT_EQ(wlioctl_wifi_mib("eth0", 0x89F1, text, sizeof text), -1);
	EXPECT_EQ(wlioctl_wifi_mib("wlan0", 0x8BFE, text, sizeof text), -1) << "unknown request";
	EXPECT_EQ(GetCapturedStderr(), "");
}

} // namespace
