// Any byte stream from two connections through the simulated router's ubus
// broker, the real one, listening on a private socket. Input: chunks of one
// selector byte (bit 0: which connection; bit 1: close it afterwards and
// connect afresh), a 16-bit big-endian length and the bytes to send. The
// broker picks client and object ids at random, so the chunks name them by
// placeholder: "CLI0" and "CLI1" become the id of that connection, "OBJ!"
// the last object id the broker told either of them.
#include "broker.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t header = 8;
const uint8_t client_mark[2][4] = {{'C', 'L', 'I', '0'}, {'C', 'L', 'I', '1'}};
const uint8_t object_mark[4] = {'O', 'B', 'J', '!'};

struct Conn {
	int fd = -1;
	uint32_t id = 0;
	std::vector<uint8_t> rx;
};

Broker *broker;
std::string dir, path;
uint32_t last_object;

void pump()
{
	for (int i = 0; i < 3; i++)
		uloop_run_timeout(0);
}

uint32_t be32(const uint8_t *p)
{
	uint32_t v;
	std::memcpy(&v, p, 4);
	return ntohl(v);
}

// Learns the ids from what the broker sent: the connection's own from
// HELLO, object ids from any OBJID attribute.
void learn(Conn &c)
{
	size_t off = 0;
	while (c.rx.size() - off >= header + 4) {
		const uint8_t *m = c.rx.data() + off;
		uint32_t len = be32(m + header) & BLOB_ATTR_LEN_MASK;
		if (len < 4 || c.rx.size() - off < header + len)
			break;
		if (m[1] == UBUS_MSG_HELLO)
			c.id = be32(m + 4);
		for (size_t a = header + 4; a + 8 <= header + len;) {
			uint32_t id_len = be32(m + a);
			uint32_t alen = id_len & BLOB_ATTR_LEN_MASK;
			if (alen < 4)
				break;
			if ((id_len >> BLOB_ATTR_ID_SHIFT & 0x7f) == UBUS_ATTR_OBJID && alen == 8)
				last_object = be32(m + a + 4);
			a += (alen + 3) & ~3u;
		}
		off += header + len;
	}
	c.rx.erase(c.rx.begin(), c.rx.begin() + off);
}

void drain(Conn &c)
{
	uint8_t buf[65536];
	ssize_t n;
	while (c.fd >= 0 && (n = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT)) > 0)
		c.rx.insert(c.rx.end(), buf, buf + n);
	learn(c);
}

void open_conn(Conn &c)
{
	c = Conn();
	c.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_un sun = {};
	sun.sun_family = AF_UNIX;
	std::memcpy(sun.sun_path, path.c_str(), path.size() + 1);
	if (c.fd < 0 || connect(c.fd, reinterpret_cast<sockaddr *>(&sun), sizeof sun) != 0)
		std::abort();
	pump();
	drain(c);
}

void close_conn(Conn &c)
{
	if (c.fd >= 0)
		close(c.fd);
	c.fd = -1;
}

void put_id(std::vector<uint8_t> &bytes, const uint8_t (&mark)[4], uint32_t id)
{
	uint32_t be = htonl(id);
	for (size_t i = 0; i + 4 <= bytes.size(); i++)
		if (std::memcmp(&bytes[i], mark, 4) == 0)
			std::memcpy(&bytes[i], &be, 4);
}

void send_all(Conn &c, const std::vector<uint8_t> &bytes)
{
	size_t off = 0;
	while (off < bytes.size()) {
		ssize_t n = send(c.fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL | MSG_DONTWAIT);
		if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
			pump();
			continue;
		}
		if (n <= 0)
			return; // the broker closed this connection
		off += size_t(n);
	}
}

void remove_dir()
{
	delete broker;
	fs::remove_all(dir);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
	std::string tmpl = base + "/pelorix-fuzz-broker-XXXXXX";
	if (!mkdtemp(tmpl.data()))
		std::abort();
	dir = tmpl;
	path = dir + "/ubus.sock";
	uloop_init();
	broker = new Broker;
	if (!broker->listen_on(path).empty())
		std::abort();
	std::atexit(remove_dir);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	Conn conns[2];
	open_conn(conns[0]);
	open_conn(conns[1]);
	last_object = 0;
	while (size >= 3) {
		uint8_t sel = data[0];
		size_t len = size_t(data[1]) << 8 | data[2];
		data += 3;
		size -= 3;
		len = len < size ? len : size;
		std::vector<uint8_t> bytes(data, data + len);
		data += len;
		size -= len;
		Conn &c = conns[sel & 1];
		for (int i = 0; i < 2; i++)
			put_id(bytes, client_mark[i], conns[i].id);
		put_id(bytes, object_mark, last_object);
		send_all(c, bytes);
		pump();
		drain(conns[0]);
		drain(conns[1]);
		if (sel & 2) {
			close_conn(c);
			pump();
			open_conn(c);
		}
	}
	close_conn(conns[0]);
	close_conn(conns[1]);
	pump();
	return 0;
}
