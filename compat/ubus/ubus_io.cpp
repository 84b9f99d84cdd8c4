// Message framing on the broker socket: 8-byte header, then one blob
// attribute whose length the header word gives.
#include "ubus_internal.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace ubus_impl {

namespace {

// Reads start small and take whatever room the buffer has grown to, so a
// short reply costs a page, not a chunk, and a long one few reads.
constexpr size_t read_room = 4096;
// Stop reading ahead once this much waits to be dispatched.
constexpr size_t read_ahead = 2 * (UBUS_MAX_MSGLEN + header_len);

uint32_t round4(uint32_t n)
{
	return (n + 3) & ~3u;
}

uint32_t load_be32(const uint8_t *p)
{
	uint32_t v;
	std::memcpy(&v, p, sizeof(v));
	return ntohl(v);
}

void skip_written(iovec *&iov, int &iovcnt, size_t n)
{
	while (iovcnt > 0 && n >= iov->iov_len) {
		n -= iov->iov_len;
		iov++;
		iovcnt--;
	}
	if (iovcnt > 0) {
		iov->iov_base = static_cast<char *>(iov->iov_base) + n;
		iov->iov_len -= n;
	}
}

// Writes every byte, waiting for room until the deadline when the socket is
// full; the descriptor goes with the first part that leaves.
bool write_all(int sock, iovec *iov, int iovcnt, int fd, int64_t deadline)
{
	alignas(cmsghdr) char cbuf[CMSG_SPACE(sizeof(int))];
	while (iovcnt > 0) {
		msghdr mh = {};
		mh.msg_iov = iov;
		mh.msg_iovlen = iovcnt;
		if (fd >= 0) {
			std::memset(cbuf, 0, sizeof(cbuf));
			mh.msg_control = cbuf;
			mh.msg_controllen = sizeof(cbuf);
			cmsghdr *cm = CMSG_FIRSTHDR(&mh);
			cm->cmsg_level = SOL_SOCKET;
			cm->cmsg_type = SCM_RIGHTS;
			cm->cmsg_len = CMSG_LEN(sizeof(int));
			std::memcpy(CMSG_DATA(cm), &fd, sizeof(int));
		}
		ssize_t n = sendmsg(sock, &mh, MSG_NOSIGNAL | MSG_DONTWAIT);
		if (n < 0) {
			if (errno == EINTR)
				continue;
			if (errno != EAGAIN && errno != EWOULDBLOCK)
				return false;
			int budget = poll_budget(deadline);
			if (budget == 0)
				return false;
			pollfd p = {sock, POLLOUT, 0};
			if (poll(&p, 1, budget) < 0 && errno != EINTR)
				return false;
			if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
				return false;
			continue;
		}
		fd = -1;
		skip_written(iov, iovcnt, size_t(n));
	}
	return true;
}

constexpr blob_attr_info rule(unsigned int type)
{
	blob_attr_info r = {};
	r.type = type;
	return r;
}

// Indexed by attribute id; a wrongly typed attribute counts as absent.
const blob_attr_info attr_rules[UBUS_ATTR_MAX] = {
	{},				// UNSPEC
	rule(BLOB_ATTR_INT32),	// STATUS
	rule(BLOB_ATTR_STRING),	// OBJPATH
	rule(BLOB_ATTR_INT32),	// OBJID
	rule(BLOB_ATTR_STRING),	// METHOD
	rule(BLOB_ATTR_INT32),	// OBJTYPE
	rule(BLOB_ATTR_NESTED),	// SIGNATURE
	rule(BLOB_ATTR_NESTED),	// DATA
	rule(BLOB_ATTR_INT32),	// TARGET
	rule(BLOB_ATTR_INT8),	// ACTIVE
	rule(BLOB_ATTR_INT8),	// NO_REPLY
	rule(BLOB_ATTR_NESTED),	// SUBSCRIBERS
	rule(BLOB_ATTR_STRING),	// USER
	rule(BLOB_ATTR_STRING),	// GROUP
};

} // namespace

int64_t earlier(int64_t a, int64_t b)
{
	if (a < 0)
		return b;
	return b < 0 ? a : std::min(a, b);
}

int poll_budget(int64_t deadline)
{
	if (deadline < 0)
		return -1;
	int64_t left = deadline - now_ms();
	return left <= 0 ? 0 : int(std::min<int64_t>(left, INT_MAX));
}

bool header_acceptable(const uint8_t *frame12, uint32_t *payload_len)
{
	uint32_t len = load_be32(frame12 + header_len) & 0xffffff;
	*payload_len = len;
	return frame12[0] == 0 && len >= head_word_len && round4(len) <= UBUS_MAX_MSGLEN;
}

int send_message(ubus_context *ctx, uint8_t type, uint16_t seq, uint32_t peer,
		 blob_attr *head, int fd)
{
	if (ctx->impl->lost || ctx->sock.fd < 0)
		return UBUS_STATUS_CONNECTION_FAILED;
	// A builder whose first allocation failed has no message.
	if (!head)
		return UBUS_STATUS_NO_MEMORY;
	size_t len = blob_raw_len(head);
	if (round4(uint32_t(len)) > UBUS_MAX_MSGLEN)
		return UBUS_STATUS_INVALID_ARGUMENT;
	uint8_t hdr[header_len];
	uint16_t seq_be = htons(seq);
	uint32_t peer_be = htonl(peer);
	hdr[0] = 0;
	hdr[1] = type;
	std::memcpy(hdr + 2, &seq_be, 2);
	std::memcpy(hdr + 4, &peer_be, 4);
	iovec iov[2] = {{hdr, sizeof(hdr)}, {head, len}};
	if (!write_all(ctx->sock.fd, iov, 2, fd, ctx->impl->deadline)) {
		lose_connection(ctx);
		return UBUS_STATUS_CONNECTION_FAILED;
	}
	return UBUS_STATUS_OK;
}

bool read_available(ubus_context *ctx)
{
	auto &rx = ctx->impl->rx;
	auto &off = ctx->impl->rx_off;
	if (ctx->sock.fd < 0)
		return false;
	if (off > 0) {
		rx.erase(rx.begin(), rx.begin() + off);
		off = 0;
	}
	while (rx.size() < read_ahead) {
		size_t old = rx.size();
		size_t room = std::max(read_room, rx.capacity() - old);
		rx.resize(old + room);
		ssize_t n = recv(ctx->sock.fd, rx.data() + old, room, MSG_DONTWAIT);
		rx.resize(old + (n > 0 ? size_t(n) : 0));
		// A short read took everything queued; asking again would only
		// hear EAGAIN.
		if (n > 0 && size_t(n) < room)
			return true;
		if (n > 0)
			continue;
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
			return true;
		return false;
	}
	return true;
}

bool next_message(ubus_context *ctx, Message &msg)
{
	auto &rx = ctx->impl->rx;
	auto &off = ctx->impl->rx_off;
	size_t avail = rx.size() - off;
	if (avail < header_len + head_word_len)
		return false;
	const uint8_t *p = rx.data() + off;
	uint32_t len;
	if (!header_acceptable(p, &len)) {
		// Nothing after a bad header can be trusted to start a message.
		lose_connection(ctx);
		rx.clear();
		off = 0;
		return false;
	}
	if (avail < header_len + len)
		return false;
	msg.type = p[1];
	uint16_t seq_be;
	uint32_t peer_be;
	std::memcpy(&seq_be, p + 2, 2);
	std::memcpy(&peer_be, p + 4, 4);
	msg.seq = ntohs(seq_be);
	msg.peer = ntohl(peer_be);
	msg.words.assign(round4(len) / 4, 0);
	std::memcpy(msg.words.data(), p + header_len, len);
	off += header_len + len;
	parse_attrs(msg);
	return true;
}

void parse_attrs(Message &msg)
{
	parse_attrs(msg.head(), msg.attr);
}

void parse_attrs(blob_attr *head, blob_attr **attr)
{
	blob_parse(head, attr, attr_rules, UBUS_ATTR_MAX);
}

void load_payload(Message &msg, const blob_attr *head)
{
	size_t len = blob_raw_len(head);
	msg.words.assign(round4(uint32_t(len)) / 4, 0);
	std::memcpy(msg.words.data(), head, len);
	parse_attrs(msg);
}

void lose_connection(ubus_context *ctx)
{
	ctx->impl->lost = true;
	if (ctx->sock.registered)
		uloop_fd_delete(&ctx->sock);
	if (ctx->sock.fd >= 0)
		close(ctx->sock.fd);
	ctx->sock.fd = -1;
	ctx->sock.eof = true;
	// The loop no longer watches the socket, so it learns of this from a timer.
	if (ctx->impl->in_loop)
		uloop_timeout_set(&ctx->impl->backlog_timer.t, 0);
}

} // namespace ubus_impl
