// Service accounts, switches and the LED against the simulated daemon.
#include "pelorix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/state_builders.h"
#include "support/sim.h"
#include "support/switch_cases.h"

namespace {

using api_test::i32;
using api_test::str;
using sim::Field;
using sim::Request;

// Tests call the library's setters and getters, then compare the status codes and, in most of
// them, the requests the simulator logged, so a refused call must also leave the log empty. Getter
// tests read values placed in the simulated state beforehand or the ones its fixture supplies. The
// fixture class resets the simulator before a test and restores forbidden_set_user, the library
// global that tests overwrite. A loop that compares the log resets the simulator for each case,
// because requests accumulate within a test.
constexpr uint8_t untouched = 0xEE;

class Services : public ::testing::Test {
protected:
	void SetUp() override
	{
		sim::reset();
		// Taken before a test can change it: forbidden_set_user outlives the test, so a changed
		// name or check flag would otherwise carry into the next one.
		saved_ = forbidden_set_user;
	}
	void TearDown() override { forbidden_set_user = saved_; }

private:
	ForbiddenUser saved_;
};

using Setter = pelorix_status (*)(const char *);

Request account(const char *field, const std::string &value)
{
	return {"dralod.vorna.mf", "set_protocol_account", {str(field, value)}};
}

TEST_F(Services, ForbiddenUserNameWithTheCheckOnAndOff)
{
	struct Case {
		Setter set;
		const char *field;
		const char *user;
		uint8_t check;
		bool refused;
	};
	// The forbidden name is not set here, so the rows rely on its initial value "root". The match
	// is exact ("Root" and "root2" pass), covers user names but not passwords, and is skipped when
	// check is 0.
	const Case cases[] = {
		{set_ftp_user, "ftp_user", "root", 1, true},
		{set_telnet_user, "telnet_user", "root", 1, true},
		{set_ftp_user, "ftp_user", "Root", 1, false},
		{set_telnet_user, "telnet_user", "root2", 1, false},
		{set_ftp_user, "ftp_user", "", 1, false},
		{set_ftp_user, "ftp_user", "root", 0, false},
		{set_telnet_user, "telnet_user", "root", 0, false},
		{set_ftp_password, "ftp_password", "root", 1, false},
		{set_telnet_password, "telnet_password", "root", 1, false},
	};
	for (const Case &c : cases) {
		sim::reset();
		forbidden_set_user.check = c.check;
		EXPECT_EQ(c.set(c.user), c.refused ? 5 : 0) << c.field << " " << c.user;
		std::vector<Request> expected;
		// A refused name leaves expected empty, so the comparison with the forbidden name has to
		// happen before anything is sent.
		if (!c.refused)
			expected.push_back(account(c.field, c.user));
		EXPECT_EQ(sim::requests(), expected) << c.field << " " << c.user << " check " << int(c.check);
	}
	// Samba names are never compared.
	sim::reset();
	ASSERT_EQ(set_samba_user("root"), PELORIX_OK);
	EXPECT_EQ(sim::requests(), (std::vector<Request>{{"dralod.usb.samba", "set", {str("username", "root")}}}));
}

TEST_F(Services, ForbiddenNameIsReadAtEveryCall)
{
	strcpy(forbidden_set_user.name, "admin");
	EXPECT_EQ(set_telnet_user("admin"), PELORIX_REFUSED);
	EXPECT_EQ(set_telnet_user("root"), PELORIX_OK);

	// A name filling all 16 bytes is compared over them, no further.
	memcpy(forbidden_set_user.name, "sixteen-chars-ab", 16);
	// The 16 characters fill the array and leave no terminator. The first name matches all of them
	// and is refused; the second has a 17th character, so it is a different name and passes.
	EXPECT_EQ(set_ftp_user("sixteen-chars-ab"), PELORIX_REFUSED);
	EXPECT_EQ(set_ftp_user("sixteen-chars-abc"), PELORIX_OK);
	EXPECT_EQ(sim::requests(), (std::vector<Request>{
		account("telnet_user", "root"), account("ftp_user", "sixteen-chars-abc")}));
}

TEST_F(Services, TextSettersNeedTheirText)
{
	for (Setter set : {set_ftp_user, set_ftp_password, set_telnet_user, set_telnet_password,
			   set_samba_user, set_samba_password})
		EXPECT_EQ(set(nullptr), 1);
	EXPECT_TRUE(sim::requests().empty());

	// Empty text is a valid value, unlike null, and is still sent as an empty password field.
	ASSERT_EQ(set_samba_password(""), PELORIX_OK);
	EXPECT_EQ(sim::requests(), (std::vector<Request>{{"dralod.usb.samba", "set", {str("password", "")}}}));
}

TEST_F(Services, SwitchSetters)
{
	// Refused rows carry no expected request. The code differs by switch: 2 gives PELORIX_REFUSED
	// for Samba but PELORIX_RANGE for the LED, and the FTP switch returns PELORIX_RANGE even for 0
	// and 1.
	const api_test::SwitchCase cases[] = {
		{set_sambaenable_switch, 0, PELORIX_OK, Request{"dralod.usb.samba", "set", {i32("enable", 0)}}},
		{set_sambaenable_switch, 1, PELORIX_OK, Request{"dralod.usb.samba", "set", {i32("enable", 1)}}},
		{set_sambaenable_switch, 2, PELORIX_REFUSED, std::nullopt},
		{set_telnetenable_switch, 1, PELORIX_OK, Request{"dralod.vorna.mf", "set_protocol_switch", {i32("telnetenable", 1)}}},
		{set_telnetenable_switch, 0, PELORIX_OK, Request{"dralod.vorna.mf", "set_protocol_switch", {i32("telnetenable", 0)}}},
		{set_telnetenable_switch, 9, PELORIX_REFUSED, std::nullopt},
		{set_led_switch, 0, PELORIX_OK, Request{"dralod.ledswitch", "set", {str("status", "off")}}},
		{set_led_switch, 1, PELORIX_OK, Request{"dralod.ledswitch", "set", {str("status", "on")}}},
		{set_led_switch, 2, PELORIX_RANGE, std::nullopt},
		{set_ftp_switch, 0, PELORIX_RANGE, std::nullopt},
		{set_ftp_switch, 1, PELORIX_RANGE, std::nullopt},
	};
	api_test::expect_switch_cases(cases);
}

TEST_F(Services, LedReadsOffOnlyFromOff)
{
	const std::pair<const char *, uint8_t> cases[] = {{"off", 0}, {"on", 1}, {"OFF", 1}, {"", 1}};
	for (const auto &[status, on] : cases) {
		api_test::edit_field("dralod.ledswitch", "status", status);
		// Starts at neither 0 nor 1, so a getter that returned OK without writing would be
		// noticed.
		uint8_t got = untouched;
		ASSERT_EQ(get_led_switch(&got), PELORIX_OK);
		EXPECT_EQ(got, on) << '"' << status << '"';
	}
}

TEST_F(Services, SwitchGettersTakeTheLowByte)
{
	api_test::edit_state([](cJSON *root) {
		cJSON *sw = api_test::member(api_test::member(root, "dralod.vorna.mf"), "protocol_switch");
		// 0x101 is 257; its low byte is 1, the value expected in ftp below.
		api_test::put(sw, "ftpenable", 0x101LL);
		api_test::put(sw, "telnetenable", 0LL);
		api_test::put(api_test::member(root, "dralod.usb.samba"), "enable", 1LL);
	});
	uint8_t ftp = untouched, telnet = untouched, samba = untouched;
	ASSERT_EQ(get_ftp_switch(&ftp), PELORIX_OK);
	ASSERT_EQ(get_telnetenable_switch(&telnet), PELORIX_OK);
	ASSERT_EQ(get_sambaenable_switch(&samba), PELORIX_OK);
	EXPECT_EQ(ftp, 1);
	EXPECT_EQ(telnet, 0);
	EXPECT_EQ(samba, 1);
	// The FTP and telnet getters each send their own protocol_switch read, so neither reuses the
	// other's answer.
	EXPECT_EQ(sim::requests(), (std::vector<Request>{
		{"dralod.vorna.mf", "protocol_switch", {}}, {"dralod.vorna.mf", "protocol_switch", {}},
		{"dralod.usb.samba", "get", {}}}));
}

TEST_F(Services, AccountTextsAreCopiedOut)
{
	// The getters receive only a pointer, no length, so the caller has to provide enough room.
	char user[64], password[64], samba_user[16], samba_password[16];
	ASSERT_EQ(get_telnet_user(user), PELORIX_OK);
	ASSERT_EQ(get_telnet_password(password), PELORIX_OK);
	ASSERT_EQ(get_samba_user(samba_user), PELORIX_OK);
	ASSERT_EQ(get_samba_password(samba_password), PELORIX_OK);
	EXPECT_STREQ(user, "admin");
	EXPECT_STREQ(password, "tel5093");
	EXPECT_STREQ(samba_user, "share");
	EXPECT_STREQ(samba_password, "smb5093");
}

TEST_F(Services, FtpAccountIsNotReadable)
{
	char buf[64];
	memset(buf, untouched, sizeof buf);
	EXPECT_EQ(get_ftp_user(buf), PELORIX_FAIL);
	EXPECT_EQ(get_ftp_password(buf), PELORIX_FAIL);
	// Plain char may be signed, where 0xEE would read as -18 and never equal 238; hence the cast.
	for (char c : buf)
		ASSERT_EQ(uint8_t(c), untouched);
	EXPECT_TRUE(sim::requests().empty());
}

TEST_F(Services, GettersRefuseANullOutput)
{
	// A braced list needs one common function type, so getters writing a uint8_t and those writing
	// text take separate loops.
	for (auto get : {get_ftp_switch, get_telnetenable_switch, get_sambaenable_switch, get_led_switch})
		EXPECT_EQ(get(nullptr), 1);
	for (auto get : {get_telnet_user, get_telnet_password, get_samba_user, get_samba_password})
		EXPECT_EQ(get(nullptr), 1);
	EXPECT_TRUE(sim::requests().empty());
}

} // namespace
