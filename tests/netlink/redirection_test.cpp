// URL redirection as the kernel module receives it.

#include "support/fake_netlink.h"
#include "pelorix.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

using fake_kernel::Bytes;
using testing::MatchesRegex;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

constexpr int proto = 17;

// Global environments are set up before the first test, so the recording insmod is in place before
// the first request tries to load the module.
class Environment : public testing::Environment {
	void SetUp() override { fake_kernel::install_insmod(0); }
};
// Registration happens during static initialisation, before the tests run; GoogleTest takes
// ownership of the object, so nothing here deletes it.
const auto *env = testing::AddGlobalTestEnvironment(new Environment);

void put32(Bytes &b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Header, payload and trailer as the module expects them: 16 + 392 + 16.
Bytes redirection_message(uint32_t enable, const std::string &url)
{
	// Whatever is not written below stays zero, the trailer included. The URL begins 136 bytes
	// into the 392-byte payload, which leaves 256 bytes: 255 characters and a terminating zero.
	Bytes m(424, 0);
	put32(m, 0, 424);
	put32(m, 4, 1); // type 1, flags 0
	put32(m, 16, enable);
	put32(m, 20, 1);
	put32(m, 24, 404);
	std::memcpy(m.data() + 16 + 136, url.data(), url.size());
	return m;
}

class Redirection : public testing::Test {
protected:
	void SetUp() override { fake_kernel::reset(); }
};

TEST_F(Redirection, UrlArrivesWithSchemeAndLimit)
{
	const std::string long_host(300, 'a');
	struct {
		const char *name;
		std::string url;
		uint32_t enable;
		std::string sent;
	} cases[] = {
		{"no scheme", "portal.example/login?x=1", 1, "http://portal.example/login?x=1"},
		{"http kept", "http://portal.example", 1, "http://portal.example"},
		{"https kept", "https://portal.example", 1, "https://portal.example"},
		{"upper-case scheme is not a scheme", "HTTP://portal.example", 1, "http://HTTP://portal.example"},
		{"scheme without slashes", "http:portal", 1, "http://http:portal"},
		{"empty turns off", "", 0, ""},
		{"cut with prefix", long_host, 1, "http://" + long_host.substr(0, 248)},
		{"cut without prefix", "https://" + long_host, 1, ("https://" + long_host).substr(0, 255)},
		{"shell text stays text", "x;reboot $(id)", 1, "http://x;reboot $(id)"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		fake_kernel::reset();
		EXPECT_EQ(set_redirection(c.url.c_str()), 0);
		auto msgs = fake_kernel::messages(proto);
		ASSERT_EQ(msgs.size(), 1u);
		EXPECT_EQ(msgs[0], redirection_message(c.enable, c.sent));
		EXPECT_EQ(fake_kernel::redirection_state(),
			  "enabled " + std::to_string(c.enable) + "\nurl " + c.sent + "\n");
	}
	// Nine requests but one line, because the load is attempted once per process.
	EXPECT_EQ(fake_kernel::insmod_calls(), "/usr/lib/modules/pelorix_kernel/pelorix_kernel.ko\n");
}

TEST_F(Redirection, MissingUrlIsRefused)
{
	EXPECT_EQ(set_redirection("http://kept.example"), 0);
	// Null is refused, unlike the empty string, which turns redirection off; the URL set before
	// has to stay in force.
	EXPECT_EQ(set_redirection(nullptr), 1);
	EXPECT_EQ(fake_kernel::messages(proto).size(), 1u);
	EXPECT_EQ(fake_kernel::redirection_state(), "enabled 1\nurl http://kept.example\n");
}

TEST_F(Redirection, FailuresAreReportedAndReturned)
{
	struct {
		const char *call;
		const char *diagnostic;
	} cases[] = {
		{"socket", "66 \\] Create sock failed : Protocol not supported\\(93\\)\\."},
		{"sendmsg", "85 \\] get error sendmsg: Connection refused"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.call);
		fake_kernel::fail(proto, c.call);
		CaptureStderr();
		EXPECT_EQ(set_redirection("portal.example"), 1);
		// The pattern has to match all of stderr, so each failure must print this one line and
		// nothing else.
		EXPECT_THAT(GetCapturedStderr(),
			    MatchesRegex(std::string("\\[ ERROR \\]\\[ send_msg_to_kernel:") + c.diagnostic + "\n"));
		EXPECT_TRUE(fake_kernel::messages(proto).empty());
	}
}

TEST_F(Redirection, SenderFramesAnyPayload)
{
	Bytes data(1000, 0x7e);
	// The framed length is 16 + the data rounded up to 4 + 16, so 5 bytes give 16 + 8 + 16 = 40.
	// Type 0x10007 keeps only its low 16 bits, 7.
	struct {
		uint32_t type, len, nlmsg_len;
		uint16_t wire_type;
	} cases[] = {{1, 0, 32, 1}, {1, 5, 40, 1}, {1, 392, 424, 1}, {0x10007, 992, 1024, 7}};
	for (auto c : cases) {
		SCOPED_TRACE(c.len);
		fake_kernel::reset();
		EXPECT_EQ(send_msg_to_kernel(proto, c.type, data.data(), c.len), 0);
		auto msgs = fake_kernel::messages(proto);
		ASSERT_EQ(msgs.size(), 1u);
		// Starts as zeros while data holds 0x7e, so a sender that copied past len into the fill
		// bytes would be caught.
		Bytes want(c.nlmsg_len, 0);
		put32(want, 0, c.nlmsg_len);
		put32(want, 4, c.wire_type);
		std::memcpy(want.data() + 16, data.data(), c.len);
		EXPECT_EQ(msgs[0], want);
	}
}

TEST_F(Redirection, SenderRefusesWhatCannotBeFramed)
{
	// One byte over the largest length sent above: 992 + 32 = 1024, whereas 993 rounds up to 996
	// and would need 1028.
	Bytes data(993, 1);
	CaptureStderr();
	EXPECT_EQ(send_msg_to_kernel(proto, 1, data.data(), 993), 1);
	EXPECT_EQ(send_msg_to_kernel(proto, 1, nullptr, 4), 1);
	EXPECT_THAT(GetCapturedStderr(), testing::HasSubstr("send_msg_to_kernel"));
	EXPECT_TRUE(fake_kernel::messages(proto).empty());
}

TEST_F(Redirection, ReloadWithoutStoredUrlSendsNothing)
{
	// The reload has to stop with an error here and not send the turn-off message that an empty
	// URL produces.
	EXPECT_EQ(redirection_reload(), 1);
	EXPECT_TRUE(fake_kernel::messages(proto).empty());
}

} // namespace
