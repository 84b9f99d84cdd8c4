// Client connections: accepting, framing the byte stream, queued output.
#include "broker.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t header_len = sizeof(ubus_msghdr);
constexpr size_t frame_start = header_len + 4;	// header + payload head word
// Reads start small and take whatever room the buffer has grown to, so a
// short message costs a page, not a chunk, and a long one few reads.
constexpr size_t read_room = 4096;
// What may wait behind a slow reader, per connection; beyond it, drop. Room
// for a flood of a few request byte caps, so the tests see all of it.
constexpr size_t output_limit = 16 << 20;
// accept4 makes client sockets non-blocking, so the loop need not.
constexpr unsigned int client_watch = ULOOP_BLOCKING;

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

// Looked up once per id: the passwd and group files are read for every
// connection otherwise, the largest part of a connect's cost.
std::string user_name(uid_t uid)
{
	static std::map<uid_t, std::string> known;
	if (auto it = known.find(uid); it != known.end())
		return it->second;
	std::vector<char> buf(4096);
	passwd pw, *res = nullptr;
	std::string name = getpwuid_r(uid, &pw, buf.data(), buf.size(), &res) == 0 && res
				   ? pw.pw_name : std::to_string(uid);
	return known[uid] = name;
}

std::string group_name(gid_t gid)
{
	static std::map<gid_t, std::string> known;
	if (auto it = known.find(gid); it != known.end())
		return it->second;
	std::vector<char> buf(4096);
	group gr, *res = nullptr;
	std::string name = getgrgid_r(gid, &gr, buf.data(), buf.size(), &res) == 0 && res
				   ? gr.gr_name : std::to_string(gid);
	return known[gid] = name;
}

// Indexed by attribute id; a wrongly typed attribute counts as absent.
const blob_attr_info rules[UBUS_ATTR_MAX] = {
	{},					// UNSPEC
	{BLOB_ATTR_INT32, 0, 0, nullptr},	// STATUS
	{BLOB_ATTR_STRING, 0, 0, nullptr},	// OBJPATH
	{BLOB_ATTR_INT32, 0, 0, nullptr},	// OBJID
	{BLOB_ATTR_STRING, 0, 0, nullptr},	// METHOD
	{BLOB_ATTR_INT32, 0, 0, nullptr},	// OBJTYPE
	{BLOB_ATTR_NESTED, 0, 0, nullptr},	// SIGNATURE
	{},					// DATA: forwarded as it came
	{},					// TARGET
	{},					// ACTIVE
	{},					// NO_REPLY
	{},					// SUBSCRIBERS
	{BLOB_ATTR_STRING, 0, 0, nullptr},	// USER
	{BLOB_ATTR_STRING, 0, 0, nullptr},	// GROUP
};

} // namespace

void Broker::on_listen(uloop_fd *u, unsigned int)
{
	reinterpret_cast<ClientWatch *>(u)->broker->accept_clients();
}

void Broker::on_client(uloop_fd *u, unsigned int events)
{
	auto *w = reinterpret_cast<ClientWatch *>(u);
	Client &c = *w->client;
	if (events & ULOOP_WRITE)
		w->broker->flush(c);
	if (!c.closed && (events & ULOOP_READ))
		w->broker->read_client(c);
}

void Broker::on_reap(uloop_timeout *t)
{
	reinterpret_cast<BrokerTimer *>(t)->broker->reap();
}

void Broker::accept_clients()
{
	for (;;) {
		int fd = accept4(listener_.fd.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
		if (fd < 0) {
			if (errno == EINTR)
				continue;
			return;
		}
		auto c = std::make_unique<Client>();
		ucred cred = {};
		socklen_t len = sizeof(cred);
		if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0) {
			c->user = user_name(cred.uid);
			c->group = group_name(cred.gid);
		}
		c->id = fresh_id(clients_);
		c->watch.fd.fd = fd;
		c->watch.fd.cb = on_client;
		c->watch.broker = this;
		c->watch.client = c.get();
		Client &ref = *c;
		clients_.emplace(c->id, std::move(c));
		uloop_fd_add(&ref.watch.fd, client_watch | ULOOP_READ);

		blob_buf_init(&buf_, 0);
		send(ref, UBUS_MSG_HELLO, 0, ref.id, buf_.head);
	}
}

void Broker::read_client(Client &c)
{
	if (c.rx_off > 0) {
		c.rx.erase(c.rx.begin(), c.rx.begin() + c.rx_off);
		c.rx_off = 0;
	}
	for (;;) {
		size_t old = c.rx.size();
		size_t room = std::max(read_room, c.rx.capacity() - old);
		c.rx.resize(old + room);
		ssize_t n = recv(c.watch.fd.fd, c.rx.data() + old, room, MSG_DONTWAIT);
		c.rx.resize(old + (n > 0 ? size_t(n) : 0));
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
			break;
		if (n <= 0) {
			close_client(c);
			return;
		}
		// Handle what has come before reading further, so one client
		// cannot make us buffer without bound.
		Frame f;
		while (!c.closed && next_frame(c, f)) {
			handle(c, f);
			f = Frame();
		}
		if (c.closed)
			return;
		// A short read took everything queued.
		if (size_t(n) < room)
			break;
		if (c.rx_off > 0) {
			c.rx.erase(c.rx.begin(), c.rx.begin() + c.rx_off);
			c.rx_off = 0;
		}
	}
}

// The next complete message, if there is one. A header announcing a
// payload below 4 bytes or beyond the limit ends the connection.
bool Broker::next_frame(Client &c, Frame &f)
{
	size_t avail = c.rx.size() - c.rx_off;
	if (avail < frame_start)
		return false;
	const uint8_t *p = c.rx.data() + c.rx_off;
	uint32_t len = load_be32(p + header_len) & 0xffffff;
	if (len < 4 || round4(len) > UBUS_MAX_MSGLEN) {
		close_client(c);
		return false;
	}
	if (avail < header_len + len)
		return false;
	f.type = p[1];
	f.seq = uint16_t(p[2] << 8 | p[3]);
	f.peer = load_be32(p + 4);
	f.words.assign(round4(len) / 4, 0);
	std::memcpy(f.words.data(), p + header_len, len);
	c.rx_off += header_len + len;
	blob_parse(f.head(), f.attr, rules, UBUS_ATTR_MAX);
	return true;
}

void Broker::send(Client &c, uint8_t type, uint16_t seq, uint32_t peer, const blob_attr *head)
{
	if (c.closed)
		return;
	size_t len = blob_raw_len(head);
	// The limit is on what waits behind a slow reader, not on one message.
	if (!c.tx.empty() && c.tx_bytes + header_len + len > output_limit)
		return;
	std::vector<uint8_t> out(header_len + len);
	out[0] = 0;
	out[1] = type;
	out[2] = uint8_t(seq >> 8);
	out[3] = uint8_t(seq);
	uint32_t peer_be = htonl(peer);
	std::memcpy(&out[4], &peer_be, 4);
	std::memcpy(&out[header_len], head, len);
	c.tx_bytes += out.size();
	c.tx.push_back(std::move(out));
	flush(c);
}

void Broker::flush(Client &c)
{
	while (!c.tx.empty()) {
		const auto &front = c.tx.front();
		ssize_t n = ::send(c.watch.fd.fd, front.data() + c.tx_off, front.size() - c.tx_off,
				   MSG_NOSIGNAL | MSG_DONTWAIT);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
			break;
		if (n < 0) {
			close_client(c);
			return;
		}
		c.tx_off += size_t(n);
		if (c.tx_off == front.size()) {
			c.tx_bytes -= front.size();
			c.tx.pop_front();
			c.tx_off = 0;
		}
	}
	bool want_write = !c.tx.empty();
	if (want_write != c.want_write) {
		c.want_write = want_write;
		uloop_fd_add(&c.watch.fd, client_watch | (want_write ? ULOOP_READ | ULOOP_WRITE : ULOOP_READ));
	}
}

// Forgets the client at once; the memory goes on the next loop turn, since
// its own callback may still be on the stack.
void Broker::close_client(Client &c)
{
	if (c.closed)
		return;
	c.closed = true;
	uloop_fd_delete(&c.watch.fd);
	close(c.watch.fd.fd);
	c.watch.fd.fd = -1;
	remove_objects_of(c);
	auto it = clients_.find(c.id);
	if (it != clients_.end()) {
		closed_.push_back(std::move(it->second));
		clients_.erase(it);
	}
	if (!reaper_.t.pending)
		uloop_timeout_set(&reaper_.t, 0);
}

void Broker::reap()
{
	closed_.clear();
}
