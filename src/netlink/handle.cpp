// Netlink handle: one raw socket, a transmit and a receive buffer, and the
// sequence numbers that tie a reply to the last message sent.

// The checks on programming errors stay in release builds.
#undef NDEBUG
#include <cassert>

#include "pelorix.h"
#include "common/export_guard.h"
#include "common/trace.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr uint32_t header_size = sizeof(struct nlmsghdr);
constexpr uint32_t count_size = sizeof(uint32_t);
constexpr uint32_t tag_size = sizeof(uint32_t);

// Sizes near 4 GiB would wrap; the caller gets a failed allocation instead.
constexpr uint64_t max_buffer_size = UINT32_MAX - header_size - 3;

// Rounds up to a multiple of 4 (5 gives 8, 8 stays 8), in 64 bits so that a size near UINT32_MAX
// does not wrap to 0.
constexpr uint64_t align4(uint64_t n) { return (n + 3) & ~uint64_t(3); }

// The payload opens with a 32-bit block count, followed by the blocks, each a 32-bit tag and its
// data. h_tx_len is measured from here and so includes the count.
uint8_t *payload(NlHandle *handle) { return reinterpret_cast<uint8_t *>(handle->h_tx_nlh) + header_size; }

uint32_t block_count(NlHandle *handle)
{
	uint32_t count;
	std::memcpy(&count, payload(handle), sizeof(count));
	return count;
}

void set_block_count(NlHandle *handle, uint32_t count) { std::memcpy(payload(handle), &count, sizeof(count)); }

// The one capacity rule: the aligned payload must stay below the capacity.
bool fits(const NlHandle *handle, uint64_t extra) { return align4(uint64_t(handle->h_tx_len) + extra) < handle->h_tx_size; }

// size excludes the netlink header, for which room is added here.
nlmsghdr *alloc_buffer(uint32_t size) { return static_cast<nlmsghdr *>(std::calloc(1, size_t(size) + header_size)); }

} // namespace

// Sets up memory only: nl_connect opens the socket, and nl_init_msg must run before the first
// push, since h_tx_len starts at 0 and that call reserves the count's four bytes.
NlHandle *nl_alloc_handle(uint32_t tx_size, uint32_t rx_size)
try {
	auto *handle = static_cast<NlHandle *>(std::calloc(1, sizeof(NlHandle)));
	if (!handle) {
		TRACE_NETLINK(60, "The handle calloc failed");
		return nullptr;
	}
	// calloc left 0 here, a valid descriptor number that nl_free_handle would close.
	handle->h_fd = -1;
	handle->h_local.nl_family = AF_NETLINK;
	handle->h_peer.nl_family = AF_NETLINK;
	handle->h_seq = handle->h_expect_seq = uint32_t(std::time(nullptr));

	uint64_t tx = align4(tx_size), rx = align4(rx_size);
	if (tx <= max_buffer_size)
		handle->h_tx_nlh = alloc_buffer(uint32_t(tx));
	// A size over the limit skipped the allocation and left the pointer null, so it ends here as
	// well.
	if (!handle->h_tx_nlh) {
		TRACE_NETLINK(72, "The tx nlmsghdr calloc failed");
		std::free(handle);
		return nullptr;
	}
	handle->h_tx_size = uint32_t(tx);
	if (rx <= max_buffer_size)
		handle->h_rx_nlh = alloc_buffer(uint32_t(rx));
	if (!handle->h_rx_nlh) {
		TRACE_NETLINK(80, "the rx nlmsghdr calloc failed");
		std::free(handle->h_tx_nlh);
		std::free(handle);
		return nullptr;
	}
	handle->h_rx_size = uint32_t(rx);
	return handle;
}
EXPORT_FAILS_WITH(nullptr)

int nl_free_handle(NlHandle *handle)
try {
	if (!handle) {
		TRACE_NETLINK(92, "NULL hanler");
		return 1;
	}
	// Linux releases the descriptor even when close() reports EINTR, so a
	// retry could close a descriptor another thread has just been given.
	if (handle->h_fd >= 0)
		close(handle->h_fd);
	std::free(handle->h_rx_nlh);
	handle->h_rx_nlh = nullptr;
	std::free(handle->h_tx_nlh);
	std::free(handle);
	return 0;
}
EXPORT_FAILS_WITH(1)

int nl_connect(NlHandle *handle, int32_t protocol)
try {
	if (!handle) {
		TRACE_NETLINK(109, "NULL handler!");
		return 1;
	}
	handle->h_fd = socket(AF_NETLINK, SOCK_RAW, protocol);
	if (handle->h_fd < 0) {
		TRACE_NETLINK(114, "socket(AF_NETLINK, ...) failed: %s", std::strerror(errno));
		handle->h_fd = -1;
		return 1;
	}
	// nl_alloc_handle fills in only the family of h_local; with nl_pid left at zero the kernel
	// picks the socket's address.
	if (bind(handle->h_fd, reinterpret_cast<sockaddr *>(&handle->h_local), sizeof(handle->h_local)) < 0) {
		TRACE_NETLINK(119, "bind() failed");
		close(handle->h_fd);
		// Back to -1, so that nl_free_handle does not close the number a second time.
		handle->h_fd = -1;
		return 1;
	}
	return 0;
}
EXPORT_FAILS_WITH(1)

void nl_init_msg(NlHandle *handle)
try {
	if (!handle)
		return;
	if (handle->h_tx_nlh) {
		// Clearing the whole buffer sets the block count to 0 and makes the padding bytes nl_send
		// may add zero. Type and flags live in the handle and survive.
		std::memset(handle->h_tx_nlh, 0, size_t(handle->h_tx_size) + header_size);
		handle->h_tx_len = count_size;
		handle->h_tx_nlh->nlmsg_len = header_size;
	}
	if (handle->h_rx_nlh)
		std::memset(handle->h_rx_nlh, 0, size_t(handle->h_rx_size) + header_size);
}
EXPORT_FAILS_WITH()

void nl_set_msg_type(NlHandle *handle, uint16_t type)
try {
	if (handle)
		handle->h_type = type;
}
EXPORT_FAILS_WITH()

void nl_set_msg_flg(NlHandle *handle, uint16_t flags)
try {
	if (handle)
		handle->h_flags = flags;
}
EXPORT_FAILS_WITH()

int nl_push_msg_blk(NlHandle *handle, const void *msg_blk, uint32_t len, uint32_t tag)
try {
	assert(handle);
	assert(msg_blk);
	assert(handle->h_tx_nlh);
	// With a tx_size of 64, h_tx_len starts at 4 and a 20-byte block takes 24: the first push
	// reaches 28, the second 52, and a third would need 76 and gets NL_NO_ROOM with the message
	// unchanged.
	if (!fits(handle, uint64_t(tag_size) + len))
		return NL_NO_ROOM;
	// Blocks are packed with no padding between them; only the total is rounded, in nl_send.
	uint8_t *at = payload(handle) + handle->h_tx_len;
	std::memcpy(at, &tag, tag_size);
	std::memcpy(at + tag_size, msg_blk, len);
	handle->h_tx_len += tag_size + len;
	set_block_count(handle, block_count(handle) + 1);
	return 0;
}
EXPORT_FAILS_WITH(-1)

int nl_append_data(NlHandle *handle, const void *data, uint32_t len)
try {
	assert(handle);
	assert(data);
	assert(handle->h_tx_nlh);
	if (!fits(handle, len))
		return NL_NO_ROOM;
	// Lengthens the message without a tag or a new count, so the bytes continue the block pushed
	// last.
	std::memcpy(payload(handle) + handle->h_tx_len, data, len);
	handle->h_tx_len += len;
	return 0;
}
EXPORT_FAILS_WITH(-1)

int nl_send(NlHandle *handle)
try {
	if (!handle) {
		TRACE_NETLINK(182, "NULL handler!");
		return 1;
	}
	if (!handle->h_tx_nlh) {
		TRACE_NETLINK(186, "void tx buffer!");
		return 1;
	}
	// With no block pushed this succeeds without sending or using up a sequence number, even if
	// nl_append_data has added bytes.
	if (block_count(handle) == 0)
		return 0;

	nlmsghdr *nlh = handle->h_tx_nlh;
	// nl_recv will accept only the number sent here: starting from 1000, this message carries 1000
	// and the next one 1001.
	handle->h_expect_seq = handle->h_seq++;
	nlh->nlmsg_seq = handle->h_expect_seq;
	nlh->nlmsg_pid = uint32_t(getpid());
	nlh->nlmsg_flags = handle->h_flags | NLM_F_REQUEST;
	nlh->nlmsg_type = handle->h_type;
	// An h_tx_len of 30 is padded to 32, giving 48 with the 16-byte header. The capacity rule in
	// fits was applied to the rounded length, so the padding lies inside the buffer.
	nlh->nlmsg_len = header_size + uint32_t(align4(handle->h_tx_len));

	iovec iov = {nlh, nlh->nlmsg_len};
	msghdr msg = {};
	msg.msg_name = &handle->h_peer;
	msg.msg_namelen = sizeof(handle->h_peer);
	msg.msg_iov = &iov;
	msg.msg_iovlen = 1;
	ssize_t sent;
	do
		sent = sendmsg(handle->h_fd, &msg, 0);
	while (sent < 0 && errno == EINTR);
	if (sent < 0) {
		TRACE_NETLINK(211, "failed to send message, reason: %s.", std::strerror(errno));
		return 1;
	}
	return 0;
}
EXPORT_FAILS_WITH(1)

int nl_recv(NlHandle *handle)
try {
	if (!handle) {
		TRACE_NETLINK(220, "NULL handler!");
		return 1;
	}
	if (!handle->h_rx_nlh) {
		TRACE_NETLINK(224, "void rx buffer!");
		return 1;
	}
	nlmsghdr *nlh = handle->h_rx_nlh;
	std::memset(nlh, 0, size_t(handle->h_rx_size) + header_size);

	sockaddr_nl from = {};
	// Here h_rx_size has to cover the header too. The buffer is header_size bytes longer than
	// that, so zero bytes follow even the longest message.
	iovec iov = {nlh, handle->h_rx_size};
	msghdr msg = {};
	msg.msg_name = &from;
	msg.msg_namelen = sizeof(from);
	msg.msg_iov = &iov;
	msg.msg_iovlen = 1;
	ssize_t got;
	do
		got = recvmsg(handle->h_fd, &msg, 0);
	while (got < 0 && errno == EINTR);
	if (got < 0) {
		TRACE_NETLINK(242, "recvmsg failed: %s", std::strerror(errno));
		return 1;
	}
	// The received size is tested first, so nlmsg_len is read only once a full header has arrived.
	// A message cut short by the buffer claims more than got and is refused.
	if (size_t(got) < header_size || nlh->nlmsg_len < header_size || nlh->nlmsg_len > size_t(got)) {
		TRACE_NETLINK(246, "The data is not valid.");
		return 1;
	}
	// The mismatched message has already been taken off the socket, so another nl_recv call reads
	// the one after it.
	if (nlh->nlmsg_seq != handle->h_expect_seq) {
		TRACE_NETLINK(250, "wrong message, we expect seq %d, but %d was received.",
		       int(handle->h_expect_seq), int(nlh->nlmsg_seq));
		return 1;
	}
	return 0;
}
EXPORT_FAILS_WITH(1)

int nl_try_push_and_send(NlHandle *handle, const void *msg_blk, uint32_t len, uint32_t tag)
try {
	int ret = nl_push_msg_blk(handle, msg_blk, len, tag);
	if (ret != NL_NO_ROOM)
		return ret;
	// A failed send also reports NL_NO_ROOM and keeps the collected blocks in the buffer.
	if (nl_send(handle) != 0)
		return NL_NO_ROOM;
	// The full message has gone out, so the block starts a new one, which the caller still has to
	// send. NL_NO_ROOM from this second push means the block does not fit even an empty message.
	nl_init_msg(handle);
	return nl_push_msg_blk(handle, msg_blk, len, tag);
}
EXPORT_FAILS_WITH(-1)
