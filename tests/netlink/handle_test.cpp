// The netlink handle against the fake kernel module, linked into this test
// so that its sockets stand in for the kernel's: each test sees the exact
// bytes that went on the wire. Replies of its own making reach the handle
// queued on its own socket.

#include "pelorix.h"
#include "assertion.h"
#include "support/fake_netlink.h"
#include "support/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using testing::HasSubstr;
using testing::MatchesRegex;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

using fake_kernel::Bytes;
using fake_kernel::cat;
using fake_kernel::le32;

constexpr int proto = 30;
// The literal sizes in the tests below, such as 4000, 4085 and 4089, are chosen around this
// capacity.
constexpr uint32_t handle_tx = 4096;
constexpr uint32_t handle_rx = 512;

// The 16 bytes of a netlink header in little-endian order, with the sequence number at offset 8
// and the pid at 12. The length is taken as given and not computed, so reply cases can state a
// wrong one.
Bytes header(uint32_t len, uint16_t type, uint16_t flags, uint32_t seq, uint32_t pid)
{
	return cat({le32(len), {uint8_t(type), uint8_t(type >> 8), uint8_t(flags), uint8_t(flags >> 8)}, le32(seq),
		    le32(pid)});
}

// The red line of the handle's errors; num is fixed for each place.
std::string diagnostic(const std::string &op, int num, const std::string &text)
{
	// The text becomes part of the regex, so callers escape brackets; a dot left bare matches any
	// character.
	return "\033\\[0;32;31m.*netlink/handle\\.cpp, " + std::to_string(num) + ", " + op + " " + text +
	       "\n\033\\[m";
}

// A private folder for the fake module's records, for the whole run.
class FakeFolder : public testing::Environment {
public:
	// Overwrites a value inherited from outside, so the records always land in this run's own
	// folder.
	void SetUp() override { setenv("PELORIX_FAKE_DIR", dir_.path().c_str(), 1); }

private:
	sim::TempDir dir_{"netlink-handle"};
};
// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment; the variable exists so that the call can stand at namespace scope.
const auto *folder = testing::AddGlobalTestEnvironment(new FakeFolder);

class Handle : public testing::Test {
protected:
	void SetUp() override
	{
		// Has to come before the connect: seen_ starts at 0 for each test, so messages left from
		// an earlier test would be read as this one's.
		fake_kernel::reset();
		// The two times bracket the allocation, which takes its first sequence number from the
		// clock.
		before_ = uint32_t(std::time(nullptr));
		h_ = nl_alloc_handle(handle_tx, handle_rx);
		after_ = uint32_t(std::time(nullptr));
		ASSERT_NE(h_, nullptr);
		ASSERT_EQ(nl_connect(h_, proto), 0);
	}
	void TearDown() override
	{
		// Null when the allocation in SetUp failed, since TearDown still runs then.
		if (h_) {
			EXPECT_EQ(nl_free_handle(h_), 0);
		}
		if (peer_ >= 0)
			close(peer_);
	}

	// The next message the module received; empty when none came.
	Bytes received()
	{
		// The fake returns its full list on each call; seen_ remembers how far this test has read.
		auto msgs = fake_kernel::messages(proto);
		if (seen_ >= msgs.size())
			return {};
		return msgs[seen_++];
	}

	// From here on the handle reads what reply() writes.
	void take_replies()
	{
		// Datagram sockets keep message boundaries, so one reply() is one receive.
		int pair[2];
		ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair), 0);
		// The handle's netlink socket is gone after this, so whatever the module has to receive
		// must be sent before take_replies().
		close(h_->h_fd);
		h_->h_fd = pair[0];
		peer_ = pair[1];
	}

	void reply(const Bytes &msg) { ASSERT_EQ(send(peer_, msg.data(), msg.size(), 0), ssize_t(msg.size())); }

	Bytes tx_bytes() const
	{
		// Header and full capacity, not just the used length, so stale bytes behind the message
		// are seen too.
		auto *p = reinterpret_cast<const uint8_t *>(h_->h_tx_nlh);
		return Bytes(p, p + 16 + h_->h_tx_size);
	}

	NlHandle *h_ = nullptr;
	int peer_ = -1;
	size_t seen_ = 0;
	uint32_t before_ = 0, after_ = 0;
};

struct Block {
	uint32_t tag;
	Bytes data;
};

// One message to build and its expected wire form. The appended bytes go in after the blocks,
// through nl_append_data, and carry no tag.
struct LayoutCase {
	const char *name;
	uint16_t type, flags;
	std::vector<Block> blocks;
	Bytes appended;
	uint32_t len;      // nlmsg_len
	// nl_send adds NLM_F_REQUEST, which is 1, to whatever flags were set.
	uint16_t wire_flags;
	Bytes payload;     // everything after the header
};

// The payload is a 4-byte block count, then a 4-byte tag and the data of each block. Blocks follow
// each other without fill; just the end is rounded up to 4. Two blocks of 6 bytes take 4 + 10 + 10
// = 24, so nlmsg_len is 40 and the second tag sits at offset 14. Appended data adds length but
// leaves the count: 4 + 4 + 1 + 2 = 11 becomes 12, and nlmsg_len is 28.
const LayoutCase layout_cases[] = {
	{"one block of 4 bytes", 0, 0, {{7, {1, 2, 3, 4}}}, {}, 28, 1,
	 cat({le32(1), le32(7), {1, 2, 3, 4}})},
	{"one block of 6 bytes, two fill bytes", 0, 0, {{5, {1, 2, 3, 4, 5, 6}}}, {}, 32, 1,
	 cat({le32(1), le32(5), {1, 2, 3, 4, 5, 6, 0, 0}})},
	{"second tag unaligned at payload offset 14", 0, 0,
	 {{1, {1, 2, 3, 4, 5, 6}}, {0x0a0b0c0d, {7, 8, 9, 10, 11, 12}}}, {}, 40, 1,
	 cat({le32(2), le32(1), {1, 2, 3, 4, 5, 6}, le32(0x0a0b0c0d), {7, 8, 9, 10, 11, 12}})},
	{"type and extra flags", 32, NLM_F_ACK, {{4, {1, 0, 2, 0}}}, {}, 28, NLM_F_REQUEST | NLM_F_ACK,
	 cat({le32(1), le32(4), {1, 0, 2, 0}})},
	{"block without data", 0, 0, {{9, {}}}, {}, 24, 1, cat({le32(1), le32(9)})},
	{"appended data is not counted", 0, 0, {{2, {0xaa}}}, {0xbb, 0xcc}, 28, 1,
	 cat({le32(1), le32(2), {0xaa, 0xbb, 0xcc, 0}})},
};

TEST_F(Handle, MessagesAreLaidOutByteForByte)
{
	for (const LayoutCase &c : layout_cases) {
		SCOPED_TRACE(c.name);
		nl_init_msg(h_);
		// Type and flags outlive nl_init_msg, so each case sets both, even to 0.
		nl_set_msg_type(h_, c.type);
		nl_set_msg_flg(h_, c.flags);
		for (const Block &b : c.blocks) {
			// An empty vector may return a null pointer, which nl_push_msg_blk asserts against
			// even for length 0.
			static const uint8_t none = 0;
			const uint8_t *data = b.data.empty() ? &none : b.data.data();
			ASSERT_EQ(nl_push_msg_blk(h_, data, uint32_t(b.data.size()), b.tag), 0);
		}
		if (!c.appended.empty()) {
			ASSERT_EQ(nl_append_data(h_, c.appended.data(), uint32_t(c.appended.size())), 0);
		}
		// Read before the send, which moves h_seq on to the next number.
		uint32_t seq = h_->h_seq;
		ASSERT_EQ(nl_send(h_), 0);
		EXPECT_EQ(received(), cat({header(c.len, c.type, c.wire_flags, seq, uint32_t(getpid())), c.payload}));
		EXPECT_EQ(h_->h_expect_seq, seq);
	}
}

TEST_F(Handle, SequenceStartsAtAllocationTimeAndCountsSentMessages)
{
	EXPECT_EQ(h_->h_seq, h_->h_expect_seq);
	EXPECT_GE(h_->h_seq, before_);
	EXPECT_LE(h_->h_seq, after_);
	uint32_t first = h_->h_seq;
	uint32_t data = 0;

	nl_init_msg(h_);
	ASSERT_EQ(nl_send(h_), 0); // no block: nothing goes out
	EXPECT_TRUE(received().empty());
	EXPECT_EQ(h_->h_seq, first);
	EXPECT_EQ(h_->h_expect_seq, first);

	ASSERT_EQ(nl_push_msg_blk(h_, &data, 4, 3), 0);
	ASSERT_EQ(nl_send(h_), 0);
	Bytes one = received();
	// Sending again without a new message repeats the payload under the next number.
	ASSERT_EQ(nl_send(h_), 0);
	Bytes two = received();
	ASSERT_EQ(one.size(), 28u);
	ASSERT_EQ(two.size(), 28u);
	// Bytes 8 to 11 are the sequence number; from byte 16 on is the payload.
	EXPECT_EQ(Bytes(one.begin() + 8, one.begin() + 12), le32(first));
	EXPECT_EQ(Bytes(two.begin() + 8, two.begin() + 12), le32(first + 1));
	EXPECT_EQ(Bytes(one.begin() + 16, one.end()), Bytes(two.begin() + 16, two.end()));
	EXPECT_EQ(h_->h_expect_seq, first + 1);
	// Two messages went out, as first and first + 1. The empty one used no number, so h_seq is
	// first + 2 while h_expect_seq stays on the last one sent.
	EXPECT_EQ(h_->h_seq, first + 2);
}

TEST(HandleAlloc, StartsUnconnectedWithAlignedBuffers)
{
	// Sizes are rounded up to a multiple of 4: 10 becomes 12, 13 becomes 16 and 17 becomes 20.
	struct {
		uint32_t tx, rx, tx_size, rx_size;
	} cases[] = {{4096, 512, 4096, 512}, {10, 1, 12, 4}, {0, 0, 0, 0}, {13, 17, 16, 20}};
	for (auto c : cases) {
		SCOPED_TRACE(c.tx);
		NlHandle *h = nl_alloc_handle(c.tx, c.rx);
		ASSERT_NE(h, nullptr);
		EXPECT_EQ(h->h_fd, -1);
		EXPECT_EQ(h->h_local.nl_family, AF_NETLINK);
		EXPECT_EQ(h->h_peer.nl_family, AF_NETLINK);
		EXPECT_EQ(h->h_local.nl_pid, 0u);
		EXPECT_EQ(h->h_peer.nl_pid, 0u);
		EXPECT_EQ(h->h_type, 0);
		EXPECT_EQ(h->h_flags, 0);
		EXPECT_EQ(h->h_tx_size, c.tx_size);
		EXPECT_EQ(h->h_rx_size, c.rx_size);
		nl_init_msg(h);
		// The block count alone; nlmsg_len covers just the bare header at this point.
		EXPECT_EQ(h->h_tx_len, 4u);
		EXPECT_EQ(h->h_tx_nlh->nlmsg_len, 16u);
		EXPECT_EQ(nl_free_handle(h), 0);
	}
}

TEST(HandleAlloc, SizesThatCannotBeAllocatedGiveNoHandle)
{
	// In 32-bit arithmetic UINT32_MAX rounded up to 4 wraps to 0, and UINT32_MAX - 8 rounds to
	// 4294967288, which wraps to 8 once a 16-byte header is added. Neither may end in a small
	// buffer that passes for a large one. The second case gets as far as the rx buffer, as its
	// message shows.
	struct {
		uint32_t tx, rx;
		int num;
		const char *what;
	} cases[] = {
		{UINT32_MAX, 512, 72, "The tx nlmsghdr calloc failed"},
		{4096, UINT32_MAX - 8, 80, "the rx nlmsghdr calloc failed"},
	};
	for (auto c : cases) {
		SCOPED_TRACE(c.what);
		CaptureStderr();
		EXPECT_EQ(nl_alloc_handle(c.tx, c.rx), nullptr);
		EXPECT_THAT(GetCapturedStderr(),
			    MatchesRegex(diagnostic("nl_alloc_handle", c.num, c.what)));
	}
}

TEST(HandleCapacity, BlockFitsWhileAlignedPayloadStaysBelowCapacity)
{
	// A push succeeds while count, tags and data, rounded up to 4, stay strictly below the
	// capacity. For 4084 bytes, 4 + 4 + 4084 = 4092 fits; one byte more makes 4093, which rounds
	// to 4096 and is refused.
	struct {
		uint32_t tx_size, first, second; // second: 0 means no second block
		int first_result, second_result;
	} cases[] = {
		{4096, 4084, 0, 0, 0},
		{4096, 4085, 0, NL_NO_ROOM, 0},
		{4096, 4081, 0, 0, 0},   // 4092 aligned, still below
		{4096, 4000, 80, 0, 0},  // 4008 + 4 + 80 = 4092
		{4096, 4000, 81, 0, NL_NO_ROOM},
		{10, 0, 0, 0, 0},        // capacity 12: only an empty block fits
		{10, 1, 0, NL_NO_ROOM, 0},
	};
	Bytes data(8192, 0x5a);
	for (auto c : cases) {
		SCOPED_TRACE(std::to_string(c.tx_size) + "/" + std::to_string(c.first) + "/" + std::to_string(c.second));
		NlHandle *h = nl_alloc_handle(c.tx_size, 16);
		ASSERT_NE(h, nullptr);
		nl_init_msg(h);
		auto *p = reinterpret_cast<uint8_t *>(h->h_tx_nlh);
		// A refused push must change neither the buffer nor the length, so the whole buffer is
		// kept for comparison.
		Bytes before(p, p + 16 + h->h_tx_size);
		uint32_t len_before = h->h_tx_len;
		EXPECT_EQ(nl_push_msg_blk(h, data.data(), c.first, 1), c.first_result);
		if (c.first_result != 0) {
			EXPECT_EQ(Bytes(p, p + 16 + h->h_tx_size), before);
			EXPECT_EQ(h->h_tx_len, len_before);
		}
		if (c.second) {
			// Taken again because the first block has changed the buffer by now.
			before.assign(p, p + 16 + h->h_tx_size);
			len_before = h->h_tx_len;
			EXPECT_EQ(nl_push_msg_blk(h, data.data(), c.second, 2), c.second_result);
			if (c.second_result != 0) {
				EXPECT_EQ(Bytes(p, p + 16 + h->h_tx_size), before);
				EXPECT_EQ(h->h_tx_len, len_before);
			}
		}
		nl_free_handle(h);
	}
}

TEST(HandleCapacity, AppendedDataFollowsTheSameRule)
{
	Bytes data(4096, 1);
	NlHandle *h = nl_alloc_handle(handle_tx, 16);
	ASSERT_NE(h, nullptr);
	nl_init_msg(h);
	// Appended data has no tag, so its limit is 4 bytes higher than a block's: 4 + 4088 = 4092
	// fits, 4 + 4089 rounds to 4096. The refused call comes first to show that it leaves the
	// message usable.
	EXPECT_EQ(nl_append_data(h, data.data(), 4089), NL_NO_ROOM);
	EXPECT_EQ(h->h_tx_len, 4u);
	EXPECT_EQ(nl_append_data(h, data.data(), 4088), 0);
	EXPECT_EQ(h->h_tx_len, 4092u);
	uint32_t count;
	std::memcpy(&count, reinterpret_cast<uint8_t *>(h->h_tx_nlh) + 16, 4);
	// Appending is not a block, so the count at the start of the payload stays 0.
	EXPECT_EQ(count, 0u);
	nl_free_handle(h);
}

TEST_F(Handle, InitClearsTheMessageButKeepsTypeAndFlags)
{
	uint8_t data[6] = {1, 2, 3, 4, 5, 6};
	nl_init_msg(h_);
	nl_set_msg_type(h_, 32);
	nl_set_msg_flg(h_, 2);
	ASSERT_EQ(nl_push_msg_blk(h_, data, sizeof(data), 9), 0);
	nl_init_msg(h_);
	// The expectation spans the whole buffer, so the old block's tag, data and count must all be
	// cleared, not merely left out of the length.
	Bytes empty(16 + handle_tx, 0);
	empty[0] = 16; // nlmsg_len of a bare header
	EXPECT_EQ(tx_bytes(), empty);
	EXPECT_EQ(h_->h_tx_len, 4u);
	EXPECT_EQ(h_->h_type, 32);
	EXPECT_EQ(h_->h_flags, 2);
}

TEST_F(Handle, TryPushSendsTheFullMessageAndStartsANewOne)
{
	// The first block fills 4 + 4 + 4000 = 4008 bytes; the second needs 104 more, which passes
	// 4096 and forces the send.
	Bytes big(4000, 0x11), small(100, 0x22);
	nl_init_msg(h_);
	nl_set_msg_type(h_, 32);
	ASSERT_EQ(nl_try_push_and_send(h_, big.data(), uint32_t(big.size()), 1), 0);
	// A block that fits is just added; nothing goes out until one does not.
	EXPECT_TRUE(received().empty());
	uint32_t seq = h_->h_seq;
	ASSERT_EQ(nl_try_push_and_send(h_, small.data(), uint32_t(small.size()), 2), 0);
	Bytes first = received();
	EXPECT_EQ(first, cat({header(16 + 4 + 4 + 4000, 32, 1, seq, uint32_t(getpid())), le32(1), le32(1), big}));
	// The new message holds only the block that did not fit.
	EXPECT_EQ(h_->h_tx_len, 4u + 4 + 100);
	ASSERT_EQ(nl_send(h_), 0);
	// The message begun by the call itself still has type 32, and its block count starts again at
	// 1.
	EXPECT_EQ(received(), cat({header(16 + 4 + 4 + 100, 32, 1, seq + 1, uint32_t(getpid())), le32(1), le32(2), small}));

	// A block too long for any message: the pending one goes, the block does not.
	Bytes huge(4085, 0x33);
	// A sent message stays in the buffer and could go out again, so a clean one is started here.
	nl_init_msg(h_);
	ASSERT_EQ(nl_push_msg_blk(h_, small.data(), 4, 3), 0);
	EXPECT_EQ(nl_try_push_and_send(h_, huge.data(), uint32_t(huge.size()), 4), NL_NO_ROOM);
	// The pending message is a 16-byte header, the count, one tag and 4 bytes of data.
	EXPECT_EQ(received().size(), 28u);
}

TEST_F(Handle, TryPushReportsNoRoomWhenTheSendFails)
{
	Bytes big(4000, 0x11), small(100, 0x22);
	nl_init_msg(h_);
	ASSERT_EQ(nl_push_msg_blk(h_, big.data(), uint32_t(big.size()), 1), 0);
	fake_kernel::fail(proto, "sendmsg");
	CaptureStderr();
	// The caller sees NL_NO_ROOM and not the result of nl_send, since the block could not be
	// placed.
	EXPECT_EQ(nl_try_push_and_send(h_, small.data(), uint32_t(small.size()), 2), NL_NO_ROOM);
	EXPECT_THAT(GetCapturedStderr(), HasSubstr("failed to send message"));
	EXPECT_EQ(h_->h_tx_len, 4u + 4 + 4000); // the pending message is kept
}

// One datagram for nl_recv and what must come of it. build gets the sequence number to put in the
// header, so a case can answer the last message or an earlier one.
struct ReplyCase {
	const char *name;
	int seq_offset; // relative to the last message sent
	Bytes (*build)(uint32_t seq);
	int result;
	int num;
	const char *diagnostic; // "" when none is expected; {expected} and {got} name sequence numbers
};

// text with each {key} replaced by its number.
std::string with_numbers(std::string text, std::initializer_list<std::pair<std::string, int>> numbers)
{
	// Replaces the first occurrence of a key; the 2 added to its size covers the braces.
	for (const auto &[key, n] : numbers)
		if (size_t at = text.find("{" + key + "}"); at != std::string::npos)
			text.replace(at, key.size() + 2, std::to_string(n));
	return text;
}

// A good reply is 20 bytes: the header and 4 of payload. The bad ones arrive with 12 bytes, state
// a length of 8, which is less than a header, or state 64 when 20 arrived.
const ReplyCase reply_cases[] = {
	{"reply to the last message", 0,
	 [](uint32_t seq) { return cat({header(20, 2, 0, seq, 0), le32(0)}); }, 0, 0, ""},
	{"reply to another message", -1,
	 [](uint32_t seq) { return cat({header(20, 2, 0, seq, 0), le32(0)}); }, 1, 250,
	 "wrong message, we expect seq {expected}, but {got} was received."},
	{"shorter than a header", 0, [](uint32_t) { return Bytes(12, 1); }, 1, 246, "The data is not valid."},
	{"length below a header", 0, [](uint32_t seq) { return header(8, 2, 0, seq, 0); }, 1, 246,
	 "The data is not valid."},
	{"length beyond what arrived", 0, [](uint32_t seq) { return cat({header(64, 2, 0, seq, 0), le32(0)}); }, 1,
	 246, "The data is not valid."},
};

TEST_F(Handle, ReceiveAcceptsOnlyAWholeReplyToTheLastMessage)
{
	uint32_t data = 0;
	nl_init_msg(h_);
	ASSERT_EQ(nl_push_msg_blk(h_, &data, 4, 3), 0);
	ASSERT_EQ(nl_send(h_), 0);
	// Comes after the send, which sets h_expect_seq through the real path.
	take_replies();
	for (const ReplyCase &c : reply_cases) {
		SCOPED_TRACE(c.name);
		// An offset of -1 becomes UINT32_MAX, and the unsigned sum wraps to one less than the
		// expected number.
		uint32_t seq = h_->h_expect_seq + uint32_t(c.seq_offset);
		Bytes msg = c.build(seq);
		reply(msg);
		CaptureStderr();
		// All cases share one handle, so a refused reply must not spoil the receive that follows
		// it.
		EXPECT_EQ(nl_recv(h_), c.result);
		std::string err = GetCapturedStderr();
		if (!*c.diagnostic) {
			EXPECT_EQ(err, "");
			auto *rx = reinterpret_cast<const uint8_t *>(h_->h_rx_nlh);
			EXPECT_EQ(Bytes(rx, rx + msg.size()), msg);
			continue;
		}
		std::string text =
			with_numbers(c.diagnostic, {{"expected", int(h_->h_expect_seq)}, {"got", int(seq)}});
		EXPECT_THAT(err, MatchesRegex(diagnostic("nl_recv", c.num, text)));
	}
}

TEST_F(Handle, ReceiveTakesTheModulesAcknowledgement)
{
	uint32_t data = 0;
	nl_init_msg(h_);
	nl_set_msg_flg(h_, NLM_F_ACK);
	ASSERT_EQ(nl_push_msg_blk(h_, &data, 4, 3), 0);
	ASSERT_EQ(nl_send(h_), 0);
	// This reply comes from the fake module over the handle's own socket. Netlink carries
	// acknowledgements in NLMSG_ERROR messages, so that type is no failure here.
	ASSERT_EQ(nl_recv(h_), 0);
	EXPECT_EQ(h_->h_rx_nlh->nlmsg_type, NLMSG_ERROR);
	EXPECT_EQ(h_->h_rx_nlh->nlmsg_seq, h_->h_expect_seq);
}

TEST(HandleFailures, ConnectRefusedLeavesTheHandleUnconnected)
{
	struct {
		const char *call;
		int num;
		const char *text;
	} cases[] = {
		{"socket", 114, "socket\\(AF_NETLINK, \\.\\.\\.\\) failed: Protocol not supported"},
		{"bind", 119, "bind\\(\\) failed"},
	};
	for (auto c : cases) {
		SCOPED_TRACE(c.call);
		fake_kernel::reset();
		fake_kernel::fail(proto, c.call);
		NlHandle *h = nl_alloc_handle(handle_tx, handle_rx);
		ASSERT_NE(h, nullptr);
		CaptureStderr();
		EXPECT_EQ(nl_connect(h, proto), 1);
		EXPECT_THAT(GetCapturedStderr(), MatchesRegex(diagnostic("nl_connect", c.num, c.text)));
		// Holds for the bind case too, where a socket had already been opened before the failure.
		EXPECT_EQ(h->h_fd, -1);
		EXPECT_EQ(nl_free_handle(h), 0);
	}
	// Keeps the failure set in the last round from reaching later tests.
	fake_kernel::reset();
}

TEST_F(Handle, SendFailureIsReportedAndUsesTheSequenceNumber)
{
	uint32_t data = 0;
	nl_init_msg(h_);
	ASSERT_EQ(nl_push_msg_blk(h_, &data, 4, 3), 0);
	fake_kernel::fail(proto, "sendmsg");
	uint32_t seq = h_->h_seq;
	CaptureStderr();
	EXPECT_EQ(nl_send(h_), 1);
	EXPECT_THAT(GetCapturedStderr(),
		    MatchesRegex(diagnostic("nl_send", 211, "failed to send message, reason: Connection refused\\.")));
	// A failed send uses up its number as well, so the next message does not repeat it.
	EXPECT_EQ(h_->h_seq, seq + 1);
	EXPECT_TRUE(received().empty());
}

TEST(HandleFailures, MissingHandleOrBufferIsReported)
{
	// Both buffer pointers are null, which takes the calls past the handle check and on to the
	// buffer check. The descriptor is set to -1 because 0 would be a real one.
	NlHandle bare = {};
	bare.h_fd = -1;
	struct {
		const char *name;
		int (*call)(NlHandle *);
		NlHandle *handle;
		const char *op;
		int num;
		const char *text;
	} cases[] = {
		{"free without handle", nl_free_handle, nullptr, "nl_free_handle", 92, "NULL hanler"},
		{"send without handle", nl_send, nullptr, "nl_send", 182, "NULL handler!"},
		{"send without buffer", nl_send, &bare, "nl_send", 186, "void tx buffer!"},
		{"receive without handle", nl_recv, nullptr, "nl_recv", 220, "NULL handler!"},
		{"receive without buffer", nl_recv, &bare, "nl_recv", 224, "void rx buffer!"},
	};
	for (auto c : cases) {
		SCOPED_TRACE(c.name);
		CaptureStderr();
		EXPECT_EQ(c.call(c.handle), 1);
		EXPECT_THAT(GetCapturedStderr(), MatchesRegex(diagnostic(c.op, c.num, c.text)));
	}
	// The setters and init ignore a missing handle.
	nl_init_msg(nullptr);
	// No result to check: the test passes if these calls return.
	nl_set_msg_type(nullptr, 1);
	nl_set_msg_flg(nullptr, 1);
}

TEST(HandleDeathTest, MissingArgumentsToPushEndTheProcess)
{
	NlHandle *h = nl_alloc_handle(64, 16);
	ASSERT_NE(h, nullptr);
	nl_init_msg(h);
	// A handle that is present but has no tx buffer, so the first assert holds and the one on
	// h_tx_nlh has to stop the call.
	NlHandle no_buffer = {};
	uint32_t data = 0;
	// Each call dies in a child process, so h stays valid here and is still freed at the end. The
	// asserts must be compiled in: with NDEBUG they vanish and none of these messages appears.
	EXPECT_DEATH(nl_push_msg_blk(nullptr, &data, 4, 0), assertion_failed("handle"));
	EXPECT_DEATH(nl_push_msg_blk(h, nullptr, 4, 0), assertion_failed("msg_blk"));
	EXPECT_DEATH(nl_push_msg_blk(&no_buffer, &data, 4, 0), assertion_failed("handle->h_tx_nlh"));
	EXPECT_DEATH(nl_append_data(nullptr, &data, 4), assertion_failed("handle"));
	EXPECT_DEATH(nl_append_data(h, nullptr, 4), assertion_failed("data"));
	nl_free_handle(h);
}

} // namespace
