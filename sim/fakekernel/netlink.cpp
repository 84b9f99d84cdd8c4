// The kernel module's netlink peer: protocols 30 (MAC filter) and 17 (URL
// redirection). Sockets of those protocols become a local datagram socket
// connected to itself, one descriptor each as the kernel's; every message
// sent on them is recorded and applied to the state the module would keep,
// and replies are queued on the socket itself. Everything else goes to the
// C library.
//
// Files under $PELORIX_FAKE_DIR (nothing is faked while it is unset):
//   netlink-<proto>.log   one line per message: its bytes in hex
//   netlink-<proto>.fail  control: "socket", "bind" or "sendmsg" makes that
//                         call fail, as with the module not loaded
//   macfilter.state       "enabled N", "mode N", then "node aa:bb:cc:dd:ee:ff"
//   redirection.state     "enabled N", "url TEXT"
// A message that asks for an acknowledgement (NLM_F_ACK) gets an NLMSG_ERROR
// reply with error 0 carrying its header, as the kernel's netlink core sends.

#include "fake_files.h"
#include "next.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/netlink.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int mac_filter_proto = 30;
constexpr int redirection_proto = 17;
constexpr uint16_t mac_filter_type = 32;
constexpr uint16_t redirection_type = 1;
constexpr size_t header_size = sizeof(nlmsghdr);
constexpr size_t mac_len = 6;
constexpr size_t redirection_payload = 392;
constexpr size_t url_offset = 136;
constexpr size_t url_size = 256;

constinit fake::Next<decltype(&::socket)> next_socket{"socket"};
constinit fake::Next<decltype(&::bind)> next_bind{"bind"};
constinit fake::Next<decltype(&::close)> next_close{"close"};
constinit fake::Next<decltype(&::sendmsg)> next_sendmsg{"sendmsg"};
constinit fake::Next<decltype(&::sendto)> next_sendto{"sendto"};
constinit fake::Next<decltype(&::recvmsg)> next_recvmsg{"recvmsg"};

struct FakeSocket {
	int proto;
	int fd; // replies are sent to it, for the library to read
};

std::mutex table_mutex;
std::map<int, FakeSocket> sockets;

std::string proto_file(int proto, const char *suffix) { return "netlink-" + std::to_string(proto) + suffix; }

bool faked(int domain, int proto)
{
	return domain == AF_NETLINK && (proto == mac_filter_proto || proto == redirection_proto) && fake::dir();
}

bool lookup(int fd, FakeSocket *out)
{
	std::lock_guard lock(table_mutex);
	auto it = sockets.find(fd);
	if (it == sockets.end())
		return false;
	*out = it->second;
	return true;
}

// True when the control file asks this call to fail.
bool refused(int proto, const char *call)
{
	std::string want;
	fake::read(proto_file(proto, ".fail"), want);
	while (!want.empty() && (want.back() == '\n' || want.back() == ' '))
		want.pop_back();
	return want == call;
}

void record(int proto, const std::vector<uint8_t> &msg)
{
	static const char digits[] = "0123456789abcdef";
	std::string line;
	line.reserve(msg.size() * 2 + 1);
	for (uint8_t b : msg) {
		line += digits[b >> 4];
		line += digits[b & 15];
	}
	line += '\n';
	fake::append(proto_file(proto, ".log"), line);
}

template <typename T> T load(const std::vector<uint8_t> &msg, size_t at)
{
	T v;
	std::memcpy(&v, msg.data() + at, sizeof(v));
	return v;
}

// Runs fn on a state file's text under an exclusive lock and stores the
// text it returns, so processes sharing the folder see one history.
template <typename Fn> void update_state(const char *name, Fn fn)
{
	int fd = open(fake::path(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
	if (fd < 0)
		return;
	flock(fd, LOCK_EX);
	std::string text;
	fake::read(name, text);
	std::string next = fn(text);
	if (ftruncate(fd, 0) == 0) {
		ssize_t ignored = pwrite(fd, next.data(), next.size(), 0);
		(void)ignored;
	}
	flock(fd, LOCK_UN);
	::close(fd);
}

using Mac = std::array<uint8_t, mac_len>;

struct MacFilter {
	unsigned enabled = 0;
	unsigned mode = 0;
	std::set<Mac> nodes;
};

MacFilter parse_filter(const std::string &text)
{
	MacFilter f;
	size_t pos = 0;
	while (pos < text.size()) {
		size_t end = text.find('\n', pos);
		std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
		pos = end == std::string::npos ? text.size() : end + 1;
		unsigned v[mac_len];
		if (std::sscanf(line.c_str(), "enabled %u", &v[0]) == 1)
			f.enabled = v[0];
		else if (std::sscanf(line.c_str(), "mode %u", &v[0]) == 1)
			f.mode = v[0];
		else if (std::sscanf(line.c_str(), "node %x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4],
				     &v[5]) == 6) {
			Mac m;
			for (size_t i = 0; i < mac_len; i++)
				m[i] = uint8_t(v[i]);
			f.nodes.insert(m);
		}
	}
	return f;
}

std::string format_filter(const MacFilter &f)
{
	std::string text = "enabled " + std::to_string(f.enabled) + "\nmode " + std::to_string(f.mode) + "\n";
	for (const Mac &m : f.nodes) {
		char line[32];
		std::snprintf(line, sizeof(line), "node %02x:%02x:%02x:%02x:%02x:%02x\n", m[0], m[1], m[2], m[3],
			      m[4], m[5]);
		text += line;
	}
	return text;
}

// One block per message: the block's length is what nlmsg_len leaves after
// the tag, and fill bytes never make up a whole address.
void apply_mac_filter(const std::vector<uint8_t> &msg)
{
	const size_t data_at = header_size + 8;
	if (msg.size() < data_at)
		return;
	auto nlh = load<nlmsghdr>(msg, 0);
	if (nlh.nlmsg_type != mac_filter_type || nlh.nlmsg_len < data_at || nlh.nlmsg_len > msg.size() ||
	    load<uint32_t>(msg, header_size) != 1)
		return;
	uint32_t tag = load<uint32_t>(msg, header_size + 4);
	size_t data_len = nlh.nlmsg_len - data_at;

	update_state("macfilter.state", [&](const std::string &text) {
		MacFilter f = parse_filter(text);
		switch (tag) {
		case 0:
		case 1:
			for (size_t at = data_at; at + mac_len <= data_at + data_len; at += mac_len) {
				Mac m = load<Mac>(msg, at);
				if (tag == 0)
					f.nodes.insert(m);
				else
					f.nodes.erase(m);
			}
			break;
		case 3:
			f.nodes.clear();
			break;
		case 4:
			if (data_len >= 4) {
				f.enabled = load<uint16_t>(msg, data_at);
				f.mode = load<uint16_t>(msg, data_at + 2);
			}
			break;
		}
		return format_filter(f);
	});
}

void apply_redirection(const std::vector<uint8_t> &msg)
{
	if (msg.size() < header_size + redirection_payload)
		return;
	auto nlh = load<nlmsghdr>(msg, 0);
	if (nlh.nlmsg_type != redirection_type)
		return;
	uint32_t enabled = load<uint32_t>(msg, header_size);
	const char *url = reinterpret_cast<const char *>(msg.data() + header_size + url_offset);
	std::string text = "enabled " + std::to_string(enabled) + "\nurl " + std::string(url, strnlen(url, url_size)) + "\n";
	update_state("redirection.state", [&](const std::string &) { return text; });
}

void acknowledge(const FakeSocket &s, const std::vector<uint8_t> &msg)
{
	if (msg.size() < header_size)
		return;
	auto req = load<nlmsghdr>(msg, 0);
	if (!(req.nlmsg_flags & NLM_F_ACK))
		return;
	struct {
		nlmsghdr hdr;
		nlmsgerr err;
	} ack = {};
	ack.hdr.nlmsg_len = sizeof(ack);
	ack.hdr.nlmsg_type = NLMSG_ERROR;
	ack.hdr.nlmsg_seq = req.nlmsg_seq;
	ack.hdr.nlmsg_pid = req.nlmsg_pid;
	ack.err.error = 0;
	ack.err.msg = req;
	::send(s.fd, &ack, sizeof(ack), MSG_DONTWAIT);
}

bool to_kernel(const void *name, socklen_t len)
{
	if (!name)
		return true;
	if (len < sizeof(sockaddr_nl))
		return false;
	auto *nl = static_cast<const sockaddr_nl *>(name);
	return nl->nl_family == AF_NETLINK && nl->nl_pid == 0;
}

ssize_t fake_send(const FakeSocket &s, const msghdr *m)
{
	if (!to_kernel(m->msg_name, m->msg_namelen)) {
		errno = EINVAL;
		return -1;
	}
	if (refused(s.proto, "sendmsg")) {
		errno = ECONNREFUSED;
		return -1;
	}
	std::vector<uint8_t> msg;
	// msg_iovlen is a size_t in glibc, an int in musl.
	for (size_t i = 0; i < static_cast<size_t>(m->msg_iovlen); i++) {
		auto *base = static_cast<const uint8_t *>(m->msg_iov[i].iov_base);
		msg.insert(msg.end(), base, base + m->msg_iov[i].iov_len);
	}
	record(s.proto, msg);
	if (s.proto == mac_filter_proto)
		apply_mac_filter(msg);
	else
		apply_redirection(msg);
	acknowledge(s, msg);
	return ssize_t(msg.size());
}

// A datagram socket bound to an abstract name of the kernel's choosing and
// connected to it, so what it sends to itself waits to be read.
int looped_socket(int flags)
{
	int fd = next_socket.get()(AF_UNIX, SOCK_DGRAM | flags, 0);
	if (fd < 0)
		return -1;
	sockaddr_un self = {};
	self.sun_family = AF_UNIX;
	auto *addr = reinterpret_cast<sockaddr *>(&self);
	socklen_t len = sizeof self;
	if (next_bind.get()(fd, addr, sizeof(sa_family_t)) != 0 ||
	    ::getsockname(fd, addr, &len) != 0 || ::connect(fd, addr, len) != 0) {
		int saved = errno;
		next_close.get()(fd);
		errno = saved;
		return -1;
	}
	return fd;
}

} // namespace

extern "C" {

int socket(int domain, int type, int protocol)
{
	if (!faked(domain, protocol))
		return next_socket.get()(domain, type, protocol);
	if (refused(protocol, "socket")) {
		errno = EPROTONOSUPPORT;
		return -1;
	}
	int flags = type & (SOCK_CLOEXEC | SOCK_NONBLOCK);
	int fd = looped_socket(flags);
	if (fd < 0)
		return -1;
	std::lock_guard lock(table_mutex);
	sockets[fd] = {protocol, fd};
	return fd;
}

int bind(int fd, const sockaddr *addr, socklen_t len)
{
	FakeSocket s;
	if (!lookup(fd, &s))
		return next_bind.get()(fd, addr, len);
	if (!addr || len < sizeof(sockaddr_nl) || addr->sa_family != AF_NETLINK) {
		errno = EINVAL;
		return -1;
	}
	if (refused(s.proto, "bind")) {
		errno = EADDRINUSE;
		return -1;
	}
	return 0;
}

ssize_t sendmsg(int fd, const msghdr *m, int flags)
{
	FakeSocket s;
	if (!lookup(fd, &s))
		return next_sendmsg.get()(fd, m, flags);
	return fake_send(s, m);
}

ssize_t sendto(int fd, const void *buf, size_t len, int flags, const sockaddr *to, socklen_t tolen)
{
	FakeSocket s;
	if (!lookup(fd, &s))
		return next_sendto.get()(fd, buf, len, flags, to, tolen);
	iovec iov = {const_cast<void *>(buf), len};
	msghdr m = {};
	m.msg_name = const_cast<sockaddr *>(to);
	m.msg_namelen = tolen;
	m.msg_iov = &iov;
	m.msg_iovlen = 1;
	return fake_send(s, &m);
}

ssize_t recvmsg(int fd, msghdr *m, int flags)
{
	FakeSocket s;
	if (!lookup(fd, &s))
		return next_recvmsg.get()(fd, m, flags);
	msghdr local = *m;
	local.msg_name = nullptr;
	local.msg_namelen = 0;
	ssize_t n = next_recvmsg.get()(fd, &local, flags);
	if (n < 0)
		return n;
	m->msg_flags = local.msg_flags;
	m->msg_controllen = local.msg_controllen;
	if (m->msg_name && m->msg_namelen >= sizeof(sockaddr_nl)) {
		sockaddr_nl kernel = {};
		kernel.nl_family = AF_NETLINK;
		std::memcpy(m->msg_name, &kernel, sizeof(kernel));
		m->msg_namelen = sizeof(kernel);
	}
	return n;
}

int close(int fd)
{
	{
		std::lock_guard lock(table_mutex);
		sockets.erase(fd);
	}
	return next_close.get()(fd);
}

} // extern "C"
