// The broker's side of the stand-in client's socket: whatever a broker may
// send (greeting, lookup answers, data, status, in any order, cut anywhere,
// with any lengths) while the client connects, looks up and invokes the way
// the request runner does, counting every message that answers nothing of
// its own (INVOKE, NOTIFY, stray replies, unknown types) against the same
// byte cap. Every call must end within the context's bound, and with
// allocations failing it must fail cleanly: no leak, no use after free.
// Input: one flag byte (bit 0: keep the socket open after the script
// instead of closing it; bit 1: a list request instead of a record; bit 2:
// each chunk is one message, framed here: type, 16-bit sequence, 32-bit
// peer, then the payload attributes; bit 3: the next byte n makes the
// client's allocations fail from the n-th on), then chunks of a 16-bit
// big-endian length and the bytes, each sent with its own write.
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
#include <memory>
#include <new>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int bound_ms = 30;
// Room for a slow, instrumented run to notice the bound passed.
constexpr auto bound_limit = std::chrono::milliseconds(bound_ms + 2000);
constexpr uint8_t keep_open = 1;
constexpr uint8_t list_request = 2;
constexpr uint8_t framed = 4;
constexpr uint8_t failing = 8;
// The request runner's cap, small enough for a short flood to reach.
constexpr size_t byte_cap = 64 * 1024;
constexpr size_t frame_head = 7; // type, sequence, peer

// Allocations of the exchange's thread count down to failure once armed.
thread_local long allocations_left = -1;

void *allocate(size_t n)
{
	if (allocations_left == 0)
		throw std::bad_alloc();
	if (allocations_left > 0)
		allocations_left--;
	void *p = std::malloc(n ? n : 1);
	if (!p)
		throw std::bad_alloc();
	return p;
}

std::string path;
int listener = -1;

// A chunk as one whole message: the 8-byte header, then the payload as the
// attribute that heads it.
std::vector<uint8_t> frame_of(const uint8_t *chunk, size_t len)
{
	std::vector<uint8_t> out;
	if (len < frame_head)
		return out;
	uint32_t attr_len = uint32_t(len - frame_head + 4);
	const uint8_t head[] = {0, chunk[0], chunk[1], chunk[2], chunk[3], chunk[4], chunk[5], chunk[6],
				0, uint8_t(attr_len >> 16), uint8_t(attr_len >> 8), uint8_t(attr_len)};
	out.assign(head, head + sizeof head);
	out.insert(out.end(), chunk + frame_head, chunk + len);
	return out;
}

void send_script(int fd, const uint8_t *data, size_t size, bool frames)
{
	while (size >= 2) {
		size_t len = std::min<size_t>(size_t(data[0]) << 8 | data[1], size - 2);
		std::vector<uint8_t> message = frames ? frame_of(data + 2, len)
						      : std::vector<uint8_t>(data + 2, data + 2 + len);
		if (!message.empty() && ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) < 0)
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
	size_t skip = data[0] & failing ? 2 : 1;
	if (size >= skip)
		send_script(fd, data + skip, size - skip, data[0] & framed);
	if (data[0] & keep_open) {
		pollfd d = {done, POLLIN, 0};
		::poll(&d, 1, -1);
	}
	::close(fd);
}

// The request's byte count, as the runner keeps it for its cap.
struct Budget {
	ReplyContext reply;
	size_t taken;
};
thread_local Budget *budget;

bool over_cap(size_t len)
{
	budget->taken += len;
	return budget->taken > byte_cap;
}

int charge_stray(ubus_context *, size_t len)
{
	return over_cap(len);
}

void take_reply(ubus_request *req, int type, blob_attr *msg)
{
	if (over_cap(blob_raw_len(msg))) {
		ubus_abort_request(req->ctx, req);
		return;
	}
	budget->reply.request->handler(req, type, msg);
}

struct ContextFree {
	void operator()(ubus_context *ctx) const { ubus_free(ctx); }
};

void exchange(bool list)
{
	std::unique_ptr<ubus_context, ContextFree> ctx(ubus_connect_within(path.c_str(), bound_ms));
	if (!ctx)
		return;
	ctx->stray_cb = charge_stray;
	UbusRequest req = {};
	req.obj_name = get_vorna_string(list ? PELORIX_OBJ_BLACKLIST : PELORIX_OBJ_DEVINFO);
	req.method = list ? "list" : "get";
	req.handler = list ? receive_blacklist_message : receive_devinfo_message;
	DevInfoReply info = {};
	pelorix_list_head head;
	pelorix_list_init(&head);
	Budget b = {{&req, list ? static_cast<void *>(&head) : &info}, 0};
	budget = &b;
	uint32_t id = 0;
	ubus_request invoke;
	if (ubus_lookup_id(ctx.get(), req.obj_name, &id) == 0 &&
	    ubus_invoke_async_fd(ctx.get(), id, req.method, nullptr, &invoke, -1) == 0) {
		invoke.data_cb = take_reply;
		invoke.priv = &b.reply;
		ubus_complete_request(ctx.get(), &invoke, bound_ms);
	}
	del_all_blacklist_list(&head);
}

// With allocations failing, the client and the handlers may give up by
// std::bad_alloc; what they held must still be freed.
void exchange_failing(bool list, long allocations)
{
	allocations_left = allocations;
	try {
		exchange(list);
	} catch (const std::bad_alloc &) {
	}
	allocations_left = -1;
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
	if (data[0] & failing && size > 1)
		exchange_failing(data[0] & list_request, data[1]);
	else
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

// Every allocation of the client and the handlers made through new.
void *operator new(size_t n)
{
	return allocate(n);
}

void *operator new[](size_t n)
{
	return allocate(n);
}

void operator delete(void *p) noexcept
{
	std::free(p);
}

void operator delete[](void *p) noexcept
{
	std::free(p);
}

void operator delete(void *p, size_t) noexcept
{
	std::free(p);
}

void operator delete[](void *p, size_t) noexcept
{
	std::free(p);
}

// The replacements above allocate with malloc, so the runtime's own
// new/free pairs must not be told apart.
extern "C" const char *__asan_default_options()
{
	return "alloc_dealloc_mismatch=0";
}
