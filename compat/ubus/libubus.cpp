// Client side: connecting, synchronous requests and reply matching.
#include "ubus_internal.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace ubus_impl;

namespace {

const char *const status_text[] = {
	"Success",
	"Invalid command",
	"Invalid argument",
	"Method not found",
	"Not found",
	"No response",
	"Permission denied",
	"Request timed out",
	"Operation not supported",
	"Unknown error",
	"Connection failed",
	"Out of memory",
	"Parsing message data failed",
	"System error",
};
static_assert(sizeof(status_text) / sizeof(status_text[0]) == __UBUS_STATUS_LAST);

// A full backlog holds only a blocking connect, until the socket's send
// time-out ends it: wait that way for room, within the deadline.
bool connect_waiting(int fd, const sockaddr_un &sun, int64_t deadline)
{
	fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
	for (;;) {
		int budget = poll_budget(deadline);
		if (budget == 0)
			return false;
		if (budget > 0) {
			timeval tv = {budget / 1000, (budget % 1000) * 1000};
			setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
		}
		if (connect(fd, reinterpret_cast<const sockaddr *>(&sun), sizeof(sun)) == 0)
			return true;
		if (errno != EINTR)
			return false;
	}
}

// Connects within the deadline. A broker with room in its backlog takes a
// non-blocking connect at once, so the time-out costs nothing then; every
// later read and send does not block either way.
int connect_socket(const char *path, int64_t deadline)
{
	sockaddr_un sun = {};
	sun.sun_family = AF_UNIX;
	if (std::strlen(path) >= sizeof(sun.sun_path))
		return -1;
	std::strcpy(sun.sun_path, path);
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (fd < 0)
		return -1;
	int rc;
	do
		rc = connect(fd, reinterpret_cast<sockaddr *>(&sun), sizeof(sun));
	while (rc < 0 && errno == EINTR);
	if (rc == 0 || (errno == EAGAIN && connect_waiting(fd, sun, deadline)))
		return fd;
	close(fd);
	return -1;
}

// Waits for something to read until the deadline; false once it passed or
// the socket failed.
bool wait_readable(int fd, int64_t deadline)
{
	for (;;) {
		int budget = poll_budget(deadline);
		if (budget == 0)
			return false;
		pollfd p = {fd, POLLIN, 0};
		int rc = poll(&p, 1, budget);
		if (rc > 0)
			return true;
		if (rc < 0 && errno != EINTR)
			return false;
	}
}

// The broker speaks first: HELLO with our client id in the peer field.
// Whatever follows it stays buffered for the requests.
bool read_hello(ubus_context *ctx)
{
	Message &msg = ctx->impl->scratch;
	bool open = true;
	while (!next_message(ctx, msg)) {
		if (!open || ctx->impl->lost || !wait_readable(ctx->sock.fd, ctx->impl->deadline))
			return false;
		open = read_available(ctx);
	}
	if (msg.type != UBUS_MSG_HELLO)
		return false;
	// Kept as the wire bytes came, the way callers of the real library see it.
	uint32_t wire = htonl(msg.peer);
	std::memcpy(&ctx->local_id, &wire, sizeof(ctx->local_id));
	return ctx->local_id != 0 && ctx->local_id != 1;
}

// The greeting, with a buffer that cannot grow as a failed connect.
bool greeted(ubus_context *ctx)
{
	try {
		return read_hello(ctx);
	} catch (const std::bad_alloc &) {
		return false;
	}
}

void run_backlog(ubus_context *ctx)
{
	auto *impl = ctx->impl;
	while (!impl->backlog.empty() && impl->depth == 0) {
		Message msg = std::move(impl->backlog.front());
		impl->backlog.pop_front();
		impl->backlog_bytes -= msg.words.size() * sizeof(uint32_t);
		serve_invoke(ctx, msg);
	}
}

void dispatch_buffered(ubus_context *ctx)
{
	Message msg;
	while (next_message(ctx, msg)) {
		dispatch(ctx, msg);
		msg = Message();
	}
}

// Tells the owner of a context in the event loop, once, that the broker
// has gone; by default the loop ends.
void report_loss(ubus_context *ctx)
{
	if (ctx->impl->loss_reported)
		return;
	ctx->impl->loss_reported = true;
	if (ctx->connection_lost)
		ctx->connection_lost(ctx);
	else
		uloop_end();
}

// What came in during a synchronous wait and is still unserved (or the
// loss of the connection), handled from the loop once the wait is over.
void on_backlog_timer(uloop_timeout *t)
{
	ubus_context *ctx = reinterpret_cast<ContextTimer *>(t)->ctx;
	run_backlog(ctx);
	dispatch_buffered(ctx);
	if (ctx->impl->lost)
		report_loss(ctx);
}

void schedule_backlog(ubus_context *ctx)
{
	auto *impl = ctx->impl;
	bool work = !impl->backlog.empty() || impl->rx.size() > impl->rx_off ||
		    (impl->lost && !impl->loss_reported);
	if (impl->in_loop && impl->depth == 0 && work)
		uloop_timeout_set(&impl->backlog_timer.t, 0);
}

void on_socket(uloop_fd *u, unsigned int)
{
	auto *ctx = container_of(u, ubus_context, sock);
	ubus_handle_event(ctx);
}

// head is the payload of a message the wait holds, already checked and
// aligned, so it is parsed where it lies.
void on_lookup_data(ubus_request *req, int, blob_attr *head)
{
	blob_attr *attr[UBUS_ATTR_MAX];
	parse_attrs(head, attr);
	if (!attr[UBUS_ATTR_OBJID] || !attr[UBUS_ATTR_OBJPATH])
		return;
	ubus_object_data obj = {};
	obj.id = blob_get_u32(attr[UBUS_ATTR_OBJID]);
	obj.path = blob_get_string(attr[UBUS_ATTR_OBJPATH]);
	if (attr[UBUS_ATTR_OBJTYPE])
		obj.type_id = blob_get_u32(attr[UBUS_ATTR_OBJTYPE]);
	obj.signature = attr[UBUS_ATTR_SIGNATURE];
	auto *user = static_cast<std::pair<ubus_lookup_handler_t, void *> *>(req->priv);
	user->first(req->ctx, &obj, user->second);
}

void on_lookup_id(ubus_context *, ubus_object_data *obj, void *priv)
{
	*static_cast<uint32_t *>(priv) = obj->id;
}

} // namespace

namespace ubus_impl {

void start_request(ubus_context *ctx, ubus_request *req, uint32_t peer)
{
	req->ctx = ctx;
	req->peer = peer;
	req->seq = ++ctx->request_seq;
	req->status_code = UBUS_STATUS_NO_DATA;
	req->status_msg = false;
	list_add_tail(&req->list, &ctx->impl->requests);
}

void finish_request(ubus_request *req, int status)
{
	if (req->status_msg)
		return;
	req->status_msg = true;
	req->status_code = status;
	list_del_init(&req->list);
}

namespace {

ubus_request *find_request(ubus_context *ctx, uint16_t seq, uint32_t peer)
{
	ubus_request *req;
	list_for_each_entry(req, &ctx->impl->requests, list) {
		if (req->seq == seq && req->peer == peer)
			return req;
	}
	return nullptr;
}

// A message that answers no request here. While a wait is on, its owner
// hears of it and may end the connection (and drop what is buffered)
// rather than let a flood run on; false then.
bool may_handle_stray(ubus_context *ctx, const Message &msg)
{
	auto *impl = ctx->impl;
	if (impl->depth == 0 || !ctx->stray_cb)
		return true;
	if (ctx->stray_cb(ctx, header_len + msg.words.size() * sizeof(uint32_t)) == 0)
		return true;
	lose_connection(ctx);
	impl->rx.clear();
	impl->rx_off = 0;
	return false;
}

// An INVOKE that comes during a wait waits for it only where an object
// could serve it, and within a bound; a context serving none drops it, as
// its answer could only be "not found".
void hold_invoke(ubus_context *ctx, Message &msg)
{
	auto *impl = ctx->impl;
	size_t len = msg.words.size() * sizeof(uint32_t);
	if (list_empty(&impl->objects) || impl->backlog_bytes + len > backlog_bytes_max)
		return;
	impl->backlog_bytes += len;
	impl->backlog.push_back(std::move(msg));
}

enum class Step { dispatched, none, out_of_memory };

// The next complete message buffered, dispatched; out of memory when a
// buffer or a handler ran out.
Step dispatch_next(ubus_context *ctx, Message &msg)
{
	try {
		if (!next_message(ctx, msg))
			return Step::none;
		dispatch(ctx, msg);
		return Step::dispatched;
	} catch (const std::bad_alloc &) {
		return Step::out_of_memory;
	}
}

// Reads what came; a buffer that cannot grow ends the connection.
bool read_growing(ubus_context *ctx)
{
	try {
		return read_available(ctx);
	} catch (const std::bad_alloc &) {
		return false;
	}
}

} // namespace

void dispatch(ubus_context *ctx, Message &msg)
{
	switch (msg.type) {
	case UBUS_MSG_STATUS:
	case UBUS_MSG_DATA: {
		ubus_request *req = find_request(ctx, msg.seq, msg.peer);
		if (!req) {
			may_handle_stray(ctx, msg);
			return;
		}
		if (msg.type == UBUS_MSG_STATUS) {
			blob_attr *st = msg.attr[UBUS_ATTR_STATUS];
			finish_request(req, st ? int(blob_get_u32(st)) : UBUS_STATUS_INVALID_ARGUMENT);
			return;
		}
		if (req->raw_data_cb)
			req->raw_data_cb(req, UBUS_MSG_DATA, msg.head());
		if (req->data_cb && msg.attr[UBUS_ATTR_DATA])
			req->data_cb(req, UBUS_MSG_DATA, msg.attr[UBUS_ATTR_DATA]);
		return;
	}
	case UBUS_MSG_INVOKE:
		if (ctx->impl->depth == 0) {
			serve_invoke(ctx, msg);
			return;
		}
		if (may_handle_stray(ctx, msg))
			hold_invoke(ctx, msg);
		return;
	default:
		may_handle_stray(ctx, msg);
		return;
	}
}

// Dispatches until req has its STATUS, the time-out passes (7) or the
// connection goes (10). timeout_ms 0 waits without limit.
int wait_request(ubus_context *ctx, ubus_request *req, int timeout_ms)
{
	auto *impl = ctx->impl;
	int64_t deadline = earlier(timeout_ms > 0 ? now_ms() + timeout_ms : -1, impl->deadline);
	impl->depth++;
	// A wait nested in a handler must not overwrite the message that
	// handler is reading.
	Message nested;
	Message &msg = impl->depth == 1 ? impl->scratch : nested;
	while (!req->status_msg) {
		Step step = dispatch_next(ctx, msg);
		if (step == Step::dispatched)
			continue;
		if (step == Step::out_of_memory) {
			// The stream cannot be followed past a message it dropped.
			lose_connection(ctx);
			finish_request(req, UBUS_STATUS_NO_MEMORY);
			break;
		}
		if (impl->lost) {
			finish_request(req, UBUS_STATUS_CONNECTION_FAILED);
			break;
		}
		int wait = poll_budget(deadline);
		if (wait == 0) {
			finish_request(req, UBUS_STATUS_TIMEOUT);
			break;
		}
		pollfd p = {ctx->sock.fd, POLLIN, 0};
		int rc = poll(&p, 1, wait);
		if (rc < 0 && errno != EINTR) {
			lose_connection(ctx);
			continue;
		}
		if (rc > 0 && !read_growing(ctx))
			lose_connection(ctx);
	}
	impl->depth--;
	schedule_backlog(ctx);
	return req->status_code;
}

} // namespace ubus_impl

const char *ubus_strerror(int error)
{
	static thread_local char unknown[32];
	if (error >= 0 && error < __UBUS_STATUS_LAST)
		return status_text[error];
	snprintf(unknown, sizeof(unknown), "Unknown error: %d", error);
	return unknown;
}

struct ubus_context *ubus_connect(const char *path)
{
	return ubus_connect_within(path, 0);
}

struct ubus_context *ubus_connect_within(const char *path, int timeout_ms)
{
	uloop_init();
	ubus_context *ctx = take_context();
	if (!ctx)
		return nullptr;
	ctx->impl->backlog_timer.t.cb = on_backlog_timer;
	ctx->impl->backlog_timer.ctx = ctx;
	ctx->sock.cb = on_socket;
	if (timeout_ms > 0)
		ctx->impl->deadline = now_ms() + timeout_ms;
	ctx->sock.fd = connect_socket(path ? path : UBUS_DEFAULT_SOCKET, ctx->impl->deadline);
	if (ctx->sock.fd < 0 || !greeted(ctx)) {
		ubus_free(ctx);
		return nullptr;
	}
	return ctx;
}

void ubus_free(struct ubus_context *ctx)
{
	if (!ctx)
		return;
	if (ctx->sock.registered)
		uloop_fd_delete(&ctx->sock);
	if (ctx->sock.fd >= 0)
		close(ctx->sock.fd);
	ctx->sock.fd = -1;
	give_back_context(ctx);
}

int ubus_lookup(struct ubus_context *ctx, const char *path,
		ubus_lookup_handler_t cb, void *priv)
{
	blob_buf *b = &ctx->impl->out;
	// A message that lost an attribute to memory would ask something else.
	if (blob_buf_init(b, 0) != 0 || (path && !blob_put_string(b, UBUS_ATTR_OBJPATH, path)))
		return UBUS_STATUS_NO_MEMORY;
	std::pair<ubus_lookup_handler_t, void *> user(cb, priv);
	ubus_request req = {};
	req.raw_data_cb = cb ? on_lookup_data : nullptr;
	req.priv = &user;
	start_request(ctx, &req, 0);
	int rc = send_message(ctx, UBUS_MSG_LOOKUP, req.seq, 0, b->head);
	if (rc != UBUS_STATUS_OK) {
		finish_request(&req, rc);
		return rc;
	}
	return wait_request(ctx, &req, 0);
}

int ubus_lookup_id(struct ubus_context *ctx, const char *path, uint32_t *id)
{
	return ubus_lookup(ctx, path, id ? on_lookup_id : nullptr, id);
}

int ubus_invoke_async_fd(struct ubus_context *ctx, uint32_t obj, const char *method,
			 struct blob_attr *msg, struct ubus_request *req, int fd)
{
	blob_buf *b = &ctx->impl->out;
	*req = ubus_request{};
	bool built = blob_buf_init(b, 0) == 0 && blob_put_int32(b, UBUS_ATTR_OBJID, obj) &&
		     (!method || blob_put_string(b, UBUS_ATTR_METHOD, method));
	if (!built) {
		if (fd >= 0)
			close(fd);
		return UBUS_STATUS_NO_MEMORY;
	}
	if (!blob_put(b, UBUS_ATTR_DATA, msg ? blob_data(msg) : nullptr, msg ? blob_len(msg) : 0)) {
		if (fd >= 0)
			close(fd);
		return UBUS_STATUS_INVALID_ARGUMENT;
	}
	start_request(ctx, req, obj);
	int rc = send_message(ctx, UBUS_MSG_INVOKE, req->seq, obj, b->head, fd);
	if (fd >= 0)
		close(fd);
	if (rc != UBUS_STATUS_OK)
		finish_request(req, rc);
	return rc;
}

int ubus_complete_request(struct ubus_context *ctx, struct ubus_request *req, int timeout)
{
	return wait_request(ctx, req, timeout);
}

int ubus_invoke_fd(struct ubus_context *ctx, uint32_t obj, const char *method,
		   struct blob_attr *msg, ubus_data_handler_t cb, void *priv,
		   int timeout, int fd)
{
	ubus_request req;
	int rc = ubus_invoke_async_fd(ctx, obj, method, msg, &req, fd);
	if (rc != UBUS_STATUS_OK)
		return rc;
	req.data_cb = cb;
	req.priv = priv;
	return ubus_complete_request(ctx, &req, timeout);
}

int ubus_invoke(struct ubus_context *ctx, uint32_t obj, const char *method,
		struct blob_attr *msg, ubus_data_handler_t cb, void *priv, int timeout)
{
	return ubus_invoke_fd(ctx, obj, method, msg, cb, priv, timeout, -1);
}

void ubus_abort_request(struct ubus_context *, struct ubus_request *req)
{
	if (!req->status_msg)
		finish_request(req, UBUS_STATUS_NO_DATA);
	req->cancelled = true;
}

void ubus_handle_event(struct ubus_context *ctx)
{
	auto *impl = ctx->impl;
	if (impl->depth == 0)
		run_backlog(ctx);
	bool open = read_available(ctx);
	dispatch_buffered(ctx);
	if (open && !impl->lost)
		return;
	if (!impl->lost)
		lose_connection(ctx);
	if (impl->in_loop)
		report_loss(ctx);
}

void ubus_add_uloop(struct ubus_context *ctx)
{
	// A connection already lost is reported from the loop all the same.
	if (ctx->sock.fd >= 0)
		uloop_fd_add(&ctx->sock, ULOOP_BLOCKING | ULOOP_READ);
	ctx->impl->in_loop = true;
	schedule_backlog(ctx);
}

ubus_context_impl::ubus_context_impl()
{
	INIT_LIST_HEAD(&requests);
	INIT_LIST_HEAD(&objects);
}

// The owner cancels what still points at it from the loop and frees the
// message builder.
ubus_context_impl::~ubus_context_impl()
{
	uloop_timeout_cancel(&backlog_timer.t);
	blob_buf_free(&out);
}
