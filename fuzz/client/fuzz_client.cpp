// The broker's side of the stand-in client's socket: whatever a broker may
// send (greeting, lookup answers, data, status, in any order, cut anywhere,
// with any lengths) while the client connects, looks up and invokes the way
// the request runner does. Every call must end within the context's bound.
// Input: one flag byte (bit 0: keep the socket open after the script
// instead of closing it; bit 1: a list request instead of a record), then
// chunks of a 16-bit big-endian length and the bytes, each sent with its
// own write.
#include "pelorix.h"

extern "C" {
#include <libubus.h>
}

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int bound_ms = 30;
// Room for a slow, instrumented run to notice the bound passed.
constexpr auto bound_limit = std::chrono::milliseconds(bound_ms + 2000);
constexpr uint8_t keep_open = 1;
constexpr uint8_t list_request = 2;

std::string path;
int listener = -1;

void send_script(int fd, const uint8_t *data, size_t size)
{
	while (size >= 2) {
		size_t len = std::min<size_t>(size_t(data[0]) << 8 | data[1], size - 2);
		if (len && ::send(fd, data + 2, len, MSG_NOSIGNAL) < 0)
			return;
		data += 2 + len;
		size -= 2 + len;
	}
}

// Plays the script to the one connection, then closes it or, when asked to,
// holds it until the client is done (done becomes readable).
void play(const uint8_t *data, size_t size, int done)
{
	pollfd p = {listener, POLLIN, 0};
	if (::poll(&p, 1, 5000) <= 0)
		return;
	int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
	if (fd < 0)
		return;
	send_script(fd, data + 1, size - 1);
	if (data[0] & keep_open) {
		pollfd d = {done, POLLIN, 0};
		::poll(&d, 1, -1);
	}
	::close(fd);
}

void exchange(bool list)
{
	ubus_context *ctx = ubus_connect_within(path.c_str(), bound_ms);
	if (!ctx)
		return;
	UbusRequest req = {};
	req.obj_name = get_vorna_string(list ? PELORIX_OBJ_BLACKLIST : PELORIX_OBJ_DEVINFO);
	req.method = list ? "list" : "get";
	req.handler = list ? receive_blacklist_message : receive_devinfo_message;
	DevInfoReply info = {};
	pelorix_list_head head;
	pelorix_list_init(&head);
	ReplyContext reply = {&req, list ? static_cast<void *>(&head) : &info};
	uint32_t id = 0;
	if (ubus_lookup_id(ctx, req.obj_name, &id) == 0)
		ubus_invoke(ctx, id, req.method, nullptr, req.handler, &reply, bound_ms);
	del_all_blacklist_list(&head);
	ubus_free(ctx);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	char tmpl[] = "/tmp/fuzz-client.XXXXXX";
	if (!::mkdtemp(tmpl))
		std::abort();
	path = std::string(tmpl) + "/ubus.sock";
	sockaddr_un sun = {};
	sun.sun_family = AF_UNIX;
	std::snprintf(sun.sun_path, sizeof sun.sun_path, "%s", path.c_str());
	listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&sun), sizeof sun) != 0 ||
	    ::listen(listener, 4) != 0)
		std::abort();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	int done[2];
	if (::pipe2(done, O_CLOEXEC) != 0)
		return 0;
	std::thread peer(play, data, size, done[0]);
	auto start = std::chrono::steady_clock::now();
	exchange(data[0] & list_request);
	auto took = std::chrono::steady_clock::now() - start;
	::close(done[1]);
	peer.join();
	::close(done[0]);
	if (took > bound_limit) {
		std::fprintf(stderr, "the exchange took %lld ms, past its %d ms bound\n",
			     static_cast<long long>(
				     std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
			     bound_ms);
		std::abort();
	}
	return 0;
}
