// MAC-filter operations as the kernel module receives them.

#include "assertion.h"
#include "support/fake_netlink.h"
#include "pelorix.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <thread>
#include <string>
#include <unistd.h>

using fake_kernel::Bytes;
using fake_kernel::cat;
using fake_kernel::le32;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

constexpr int proto = 30;

// n distinct addresses, back to back.
Bytes macs(uint32_t n)
{
	// Only i varies, spread over three bytes, so up to 2^24 addresses stay distinct: i = 680
	// (0x2a8) gives 02:00:00:02:a8:5e.
	Bytes out;
	for (uint32_t i = 0; i < n; i++)
		out.insert(out.end(), {0x02, 0x00, uint8_t(i >> 16), uint8_t(i >> 8), uint8_t(i), 0x5e});
	return out;
}

// The bytes after the header: count, tag, data, fill.
Bytes payload(uint32_t tag, const Bytes &data)
{
	Bytes p = cat({le32(1), le32(tag), data});
	// Rounds the total up to a multiple of 4 with zero bytes: count and tag take 8, one 6-byte
	// address makes 14, and two fill bytes bring it to 16.
	p.resize((p.size() + 3) & ~size_t(3), 0);
	return p;
}

class MacFilter : public testing::Test {
protected:
	void SetUp() override { fake_kernel::reset(); }

	// Checks the headers of what arrived and returns the payloads.
	std::vector<Bytes> sent(uint32_t t0, uint32_t t1)
	{
		// ASSERT macros return without a value and cannot stand in this function, so a bad header
		// is reported through EXPECT and its payload is still collected.
		std::vector<Bytes> out;
		auto msgs = fake_kernel::messages(proto);
		for (size_t i = 0; i < msgs.size(); i++) {
			SCOPED_TRACE("message " + std::to_string(i));
			const Bytes &m = msgs[i];
			nlmsghdr h = fake_kernel::header(m);
			EXPECT_EQ(h.nlmsg_len, m.size());
			EXPECT_EQ(h.nlmsg_type, 32);
			EXPECT_EQ(h.nlmsg_flags, 1);
			EXPECT_EQ(h.nlmsg_pid, uint32_t(getpid()));
			// A fresh handle per operation: numbering starts at its allocation
			// time and the messages of one operation follow each other.
			if (i == 0) {
				EXPECT_GE(h.nlmsg_seq, t0);
				EXPECT_LE(h.nlmsg_seq, t1);
			} else {
				EXPECT_EQ(h.nlmsg_seq, fake_kernel::header(msgs[0]).nlmsg_seq + i);
			}
			// Clamping the start to the size keeps the range valid for a message shorter than the
			// 16-byte header, which then yields an empty payload.
			out.emplace_back(m.begin() + std::min<size_t>(16, m.size()), m.end());
		}
		return out;
	}
};

// op_cases copies slices of these two vectors during static initialisation, which runs top to
// bottom within a file, so both must stay defined above it.
const Bytes two = macs(2);
// One address more than a single message carries: 680 * 6 = 4080 data bytes go in the first
// message and the last 6 bytes in a second.
const Bytes many = macs(681);

struct OpCase {
	const char *name;
	std::function<int32_t()> call;
	std::vector<Bytes> payloads;
};

// Each row lists the exact payloads in sending order. Disabling takes two messages, tag 3 and then
// tag 4, and adding zero addresses still sends a block, with no data in it.
const OpCase op_cases[] = {
	{"enable mode 1", [] { return macfilter_enable(1); }, {payload(4, {1, 0, 1, 0})}},
	{"enable mode 2", [] { return macfilter_enable(2); }, {payload(4, {1, 0, 2, 0})}},
	{"disable clears, then turns off", [] { return macfilter_disable(); },
	 {payload(3, {0, 0, 0, 0}), payload(4, {0, 0, 0, 0})}},
	{"clear nodes", [] { return macfilter_clear_node(); }, {payload(3, {0, 0, 0, 0})}},
	{"add two nodes", [] { return macfilter_add_nodes(two.data(), 2); }, {payload(0, two)}},
	{"add no node", [] { return macfilter_add_nodes(two.data(), 0); }, {payload(0, {})}},
	{"delete one node, two fill bytes", [] { return macfilter_del_nodes(two.data(), 1); },
	 {payload(1, Bytes(two.begin(), two.begin() + 6))}},
	{"delete 680 nodes in one message", [] { return macfilter_del_nodes(many.data(), 680); },
	 {payload(1, Bytes(many.begin(), many.begin() + 680 * 6))}},
	{"add 681 nodes in two messages", [] { return macfilter_add_nodes(many.data(), 681); },
	 {payload(0, Bytes(many.begin(), many.begin() + 680 * 6)), payload(0, Bytes(many.begin() + 680 * 6, many.end()))}},
};

TEST_F(MacFilter, EachOperationSendsItsBlocks)
{
	for (const OpCase &c : op_cases) {
		SCOPED_TRACE(c.name);
		fake_kernel::reset();
		// The two clock readings bracket the call, because the first sequence number is the time
		// of the handle's allocation and the second may change in between.
		uint32_t t0 = uint32_t(std::time(nullptr));
		EXPECT_EQ(c.call(), 0);
		uint32_t t1 = uint32_t(std::time(nullptr));
		EXPECT_EQ(sent(t0, t1), c.payloads);
		EXPECT_EQ(g_handle, nullptr);
	}
}

TEST_F(MacFilter, AddingNodesTracesTheBufferShape)
{
	CaptureStdout();
	EXPECT_EQ(macfilter_add_nodes(two.data(), 2), 0);
	EXPECT_EQ(GetCapturedStdout(), "Send buffer: 6 - 2\n");
	ASSERT_EQ(fake_kernel::messages(proto).size(), 1u);
	Bytes m = fake_kernel::messages(proto)[0];
	// 16 header + 4 count + 4 tag + 2 * 6 address bytes = 36, already a multiple of 4, so the
	// addresses run from offset 24 to the end with no fill.
	EXPECT_EQ(m.size(), 36u);
	EXPECT_EQ(Bytes(m.begin() + 24, m.end()), two);
}

TEST_F(MacFilter, RefusedArgumentsOpenNothing)
{
	// With the socket refused, an operation that tried to open the channel
	// would print the connect diagnostic.
	fake_kernel::fail(proto, "socket");
	// A null array is refused for delete even with a count of 0, while adding 0 addresses from a
	// real array is accepted and sent.
	struct {
		const char *name;
		std::function<int32_t()> call;
	} cases[] = {
		{"mode 0", [] { return macfilter_enable(0); }},
		{"mode 3", [] { return macfilter_enable(3); }},
		{"add without array", [] { return macfilter_add_nodes(nullptr, 2); }},
		{"delete without array", [] { return macfilter_del_nodes(nullptr, 0); }},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		CaptureStderr();
		CaptureStdout();
		EXPECT_EQ(c.call(), -1);
		EXPECT_EQ(GetCapturedStdout(), "");
		EXPECT_EQ(GetCapturedStderr(), "");
		EXPECT_EQ(g_handle, nullptr);
	}
	EXPECT_TRUE(fake_kernel::messages(proto).empty());
}

const std::function<int32_t()> every_op[] = {
	[] { return macfilter_enable(1); },
	[] { return macfilter_disable(); },
	[] { return macfilter_clear_node(); },
	[] { return macfilter_add_nodes(two.data(), 2); },
	[] { return macfilter_del_nodes(two.data(), 2); },
};

TEST_F(MacFilter, ChannelThatCannotOpenGivesMinusOne)
{
	struct {
		const char *call;
		const char *diagnostic;
	} cases[] = {
		{"socket", "114, nl_connect socket\\(AF_NETLINK, \\.\\.\\.\\) failed: Protocol not supported"},
		{"bind", "119, nl_connect bind\\(\\) failed"},
	};
	for (auto &c : cases) {
		fake_kernel::fail(proto, c.call);
		for (size_t i = 0; i < std::size(every_op); i++) {
			SCOPED_TRACE(std::string(c.call) + " refused, operation " + std::to_string(i));
			CaptureStderr();
			EXPECT_EQ(every_op[i](), -1);
			// MatchesRegex has to match the whole captured text, so nothing may follow the closing
			// colour reset; the .* absorbs whatever directory precedes the source path.
			EXPECT_THAT(GetCapturedStderr(),
				    MatchesRegex(std::string("\033\\[0;32;31m.*netlink/handle\\.cpp, ") + c.diagnostic +
						 "\n\033\\[m"));
			EXPECT_EQ(g_handle, nullptr);
		}
	}
	EXPECT_TRUE(fake_kernel::messages(proto).empty());
}

TEST_F(MacFilter, FailedSendGivesOne)
{
	fake_kernel::fail(proto, "sendmsg");
	for (size_t i = 0; i < std::size(every_op); i++) {
		SCOPED_TRACE("operation " + std::to_string(i));
		CaptureStderr();
		// A refused send gives 1, which tells it apart from the -1 of a channel that never opened.
		// The handle has to be released on this path too.
		EXPECT_EQ(every_op[i](), 1);
		EXPECT_THAT(GetCapturedStderr(), HasSubstr("nl_send failed to send message, reason: Connection refused."));
		EXPECT_EQ(g_handle, nullptr);
	}
}

TEST_F(MacFilter, ModuleStateFollowsTheOperations)
{
	const uint8_t nodes[] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
	ASSERT_EQ(macfilter_enable(2), 0);
	ASSERT_EQ(macfilter_add_nodes(nodes, 2), 0);
	// Deletes only the first address, 00:11:22:33:44:55, so the second has to survive; disabling
	// then drops that one as well and sets the mode back to 0.
	ASSERT_EQ(macfilter_del_nodes(nodes, 1), 0);
	EXPECT_EQ(fake_kernel::macfilter_state(), "enabled 1\nmode 2\nnode aa:bb:cc:dd:ee:ff\n");
	ASSERT_EQ(macfilter_disable(), 0);
	EXPECT_EQ(fake_kernel::macfilter_state(), "enabled 0\nmode 0\n");
}

TEST_F(MacFilter, ChannelCarriesAcknowledgedMessages)
{
	ASSERT_EQ(bm_nl_init(), 0);
	ASSERT_NE(g_handle, nullptr);
	nl_set_msg_flg(g_handle, NLM_F_ACK);
	uint32_t none = 0;
	EXPECT_EQ(bm_nl_push(0x10020, BM_TAG_CLEAR_NODES, &none, sizeof(none)), 0);
	EXPECT_EQ(nl_recv(g_handle), 0);
	// Netlink delivers an acknowledgement as NLMSG_ERROR with error code 0, so this type alone
	// does not mean a failure.
	EXPECT_EQ(g_handle->h_rx_nlh->nlmsg_type, NLMSG_ERROR);
	// Data that cannot fit one block is refused, not sent as an empty message.
	Bytes big(4085, 1);
	EXPECT_EQ(bm_nl_push(32, BM_TAG_ADD_NODES, big.data(), uint32_t(big.size())), NL_NO_ROOM);
	bm_nl_fini();
	EXPECT_EQ(g_handle, nullptr);

	auto msgs = fake_kernel::messages(proto);
	ASSERT_EQ(msgs.size(), 1u);
	EXPECT_EQ(fake_kernel::header(msgs[0]).nlmsg_type, 32); // low 16 bits of the type
	EXPECT_EQ(fake_kernel::header(msgs[0]).nlmsg_flags, NLM_F_REQUEST | NLM_F_ACK);
}

TEST_F(MacFilter, OperationsFromSeveralThreadsNeverMeetInTheChannel)
{
	// per_thread has to stay a compile-time constant, since the thread lambda reads it without
	// capturing it.
	constexpr int thread_count = 4, per_thread = 25;
	std::vector<std::thread> threads;
	for (int t = 0; t < thread_count; t++)
		threads.emplace_back([] {
			for (int i = 0; i < per_thread; i++)
				EXPECT_EQ(macfilter_enable(1 + i % 2), 0);
		});
	for (auto &t : threads)
		t.join();
	// 4 * 25 = 100 messages. An operation that opened the channel while another held it would hit
	// the g_handle assertion and end the process, so the calls have to take turns inside the
	// library.
	EXPECT_EQ(fake_kernel::messages(proto).size(), size_t(thread_count * per_thread));
	EXPECT_EQ(g_handle, nullptr);
}

TEST(MacFilterDeathTest, SecondChannelEndsTheProcess)
{
	// EXPECT_DEATH runs the block in a child process, so this process keeps its own g_handle. If
	// the first open fails, the block ends without dying and the test fails instead of passing by
	// accident.
	EXPECT_DEATH(
		{
			if (bm_nl_init() == 0)
				bm_nl_init();
		},
		assertion_failed("g_handle == NULL"));
}

} // namespace
