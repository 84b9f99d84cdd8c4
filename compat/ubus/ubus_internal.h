// Shared between the client, object server and framing halves of libubus.
#pragma once

#include <libubus.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace ubus_impl {

// Leaves new elements uninitialised: the receive buffer is grown ahead of
// every read and must not be cleared each time.
template <class T>
struct UninitAllocator : std::allocator<T> {
	template <class U> struct rebind { using other = UninitAllocator<U>; };
	template <class U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
	template <class U, class... Args> void construct(U *p, Args &&...args)
	{
		::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
	}
};
using ByteBuffer = std::vector<uint8_t, UninitAllocator<uint8_t>>;

constexpr size_t header_len = sizeof(ubus_msghdr);
// What INVOKEs held during a wait may take, a few of the largest messages.
constexpr size_t backlog_bytes_max = 4 * UBUS_MAX_MSGLEN;
constexpr size_t head_word_len = 4;

// One received message, payload copied to 4-byte aligned memory.
struct Message {
	uint8_t type = 0;
	uint16_t seq = 0;
	uint32_t peer = 0;
	std::vector<uint32_t> words;
	blob_attr *attr[UBUS_ATTR_MAX] = {};

	blob_attr *head() { return reinterpret_cast<blob_attr *>(words.data()); }
};

// The frame header checks both directions share: version and size.
bool header_acceptable(const uint8_t *frame12, uint32_t *payload_len);

// A timer that knows its context.
struct ContextTimer {
	uloop_timeout t;
	ubus_context *ctx;
};

} // namespace ubus_impl

struct ubus_context_impl {
	ubus_context_impl();
	~ubus_context_impl();
	ubus_context_impl(const ubus_context_impl &) = delete;
	ubus_context_impl &operator=(const ubus_context_impl &) = delete;

	ubus_context *ctx = nullptr;
	ubus_impl::ByteBuffer rx;		// received bytes; unread from rx_off
	size_t rx_off = 0;
	list_head requests;			// ubus_request waiting for an answer
	list_head objects;			// ubus_object served by this context
	std::deque<ubus_impl::Message> backlog;	// INVOKEs that came during a wait
	size_t backlog_bytes = 0;		// their payloads, at most backlog_bytes_max
	ubus_impl::ContextTimer backlog_timer = {};
	blob_buf out = {};
	int depth = 0;				// nested synchronous waits
	bool in_loop = false;			// handed to uloop by ubus_add_uloop
	bool lost = false;
	bool loss_reported = false;
	int64_t deadline = -1;			// monotonic ms every wait ends by; -1 none
	ubus_impl::Message scratch;		// the outermost wait's message, reused
};

namespace ubus_impl {

// Monotonic milliseconds (uloop.cpp).
int64_t now_ms();
// Waits (ubus_io.cpp).
// The earlier of two deadlines, -1 standing for none.
int64_t earlier(int64_t a, int64_t b);
// Milliseconds a poll may wait until deadline: -1 without one, 0 once passed.
int poll_budget(int64_t deadline);

// Contexts (context_pool.cpp): a fresh or recycled context with its impl,
// socket -1; a context whose socket is closed goes back or is destroyed.
ubus_context *take_context();
void give_back_context(ubus_context *ctx);

// Framing (ubus_io.cpp).
// Sends header + blob_data(payload head) as one message; fd >= 0 rides along.
int send_message(ubus_context *ctx, uint8_t type, uint16_t seq, uint32_t peer,
		 blob_attr *head, int fd = -1);
// Reads what is available without blocking. false once the stream is gone.
bool read_available(ubus_context *ctx);
// Takes the next complete message out of the receive buffer.
bool next_message(ubus_context *ctx, Message &msg);
// Parses msg.attr with the type rules every message is held to.
void parse_attrs(Message &msg);
void parse_attrs(blob_attr *head, blob_attr **attr);
// Copies a payload head (already bounds-checked) into msg and parses it.
void load_payload(Message &msg, const blob_attr *head);
// Closes the socket and leaves the event loop; pending waits end with 10
// once the complete messages already received are dispatched.
void lose_connection(ubus_context *ctx);

// Requests (libubus.cpp).
// Gives req the next sequence number and makes it wait for (seq, peer).
void start_request(ubus_context *ctx, ubus_request *req, uint32_t peer);
void finish_request(ubus_request *req, int status);
int wait_request(ubus_context *ctx, ubus_request *req, int timeout_ms);
void dispatch(ubus_context *ctx, Message &msg);

// Object side (ubus_object.cpp).
void serve_invoke(ubus_context *ctx, Message &msg);

} // namespace ubus_impl
