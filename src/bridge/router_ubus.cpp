// The one synchronous request runner, with the reason each request failed.
#include "bridge/bridge.h"
#include "common/export_guard.h"

#include "bridge/request_buffer.h"
#include "bridge/socket_watch.h"
#include "bridge/system_ubus.h"
#include "common/trace.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <pthread.h>
#include <type_traits>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// The system libubus builds and parses every message in process-wide buffers,
// so its lookups and invokes must not overlap; its greeting wait has no
// bound, so the lock comes after it, and once a frame has begun it waits for
// the rest without one, in the lookup and in the invoke, so a watch cuts the
// socket at the request's deadline. Our own client keeps everything in the
// context and bounds every wait, and one connection per request needs no
// lock at all.
#ifdef PELORIX_UBUS_SYSTEM
constinit std::mutex client_mutex;
std::unique_lock<std::mutex> lock_client()
{
	return std::unique_lock<std::mutex>(client_mutex);
}

// A fork child may inherit the lock held by a thread it does not have.
void unlock_client_in_child()
{
	new (&client_mutex) std::mutex;
}
[[maybe_unused]] const int client_fork_handler =
	pthread_atfork(nullptr, nullptr, unlock_client_in_child);

SocketWatch watch_request(ubus_context *ctx, Clock::time_point deadline)
{
	return SocketWatch(ctx->sock.fd, deadline);
}

// The system libubus sends without MSG_NOSIGNAL, so a broker gone
// mid-request would raise SIGPIPE and end the host: the thread holds it
// blocked while the request runs and takes back the one the request raised.
class PipeSignalHeld {
public:
	PipeSignalHeld()
	{
		sigemptyset(&pipe_);
		sigaddset(&pipe_, SIGPIPE);
		pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
		was_pending_ = pipe_pending();
	}
	~PipeSignalHeld()
	{
		if (!was_pending_ && pipe_pending()) {
			timespec now = {};
			sigtimedwait(&pipe_, nullptr, &now);
		}
		pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
	}
	PipeSignalHeld(const PipeSignalHeld &) = delete;
	PipeSignalHeld &operator=(const PipeSignalHeld &) = delete;

private:
	static bool pipe_pending()
	{
		sigset_t pending;
		return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
	}
	sigset_t pipe_, saved_;
	bool was_pending_ = false;
};
#else
struct NoLock {};
NoLock lock_client()
{
	return {};
}

struct NoWatch {
	int error() const { return 0; }
};
NoWatch watch_request(ubus_context *, Clock::time_point)
{
	return {};
}

// Our client sends with MSG_NOSIGNAL.
struct PipeSignalHeld {};
#endif

// One request in flight. The handlers see reply as their priv pointer.
struct Exchange {
	ReplyContext reply;
	size_t accepted;
	bool over_cap;
};
static_assert(std::is_standard_layout_v<Exchange> && offsetof(Exchange, reply) == 0);

// The request this thread runs, for the charges of its handlers and of the
// client; set for the whole request, whichever way it ends.
constinit thread_local Exchange *in_flight = nullptr;

class InFlight {
public:
	explicit InFlight(Exchange *x) : outer_(std::exchange(in_flight, x)) {}
	~InFlight() { in_flight = outer_; }
	InFlight(const InFlight &) = delete;
	InFlight &operator=(const InFlight &) = delete;

private:
	Exchange *outer_;
};

// True once the request has accepted more than it may.
bool charge(Exchange *x, size_t bytes)
{
	x->accepted += bytes;
	x->over_cap = x->over_cap || x->accepted > PELORIX_UBUS_REPLY_BYTES_MAX;
	return x->over_cap;
}

#ifndef PELORIX_UBUS_SYSTEM
// Every message that answers nothing of ours counts too, so a flood of any
// type ends the request instead of running on or piling up.
int charge_stray(ubus_context *, size_t len)
{
	return in_flight && charge(in_flight, len);
}
#endif

struct ContextFree {
	void operator()(ubus_context *ctx) const { ubus_free(ctx); }
};
using UniqueUbus = std::unique_ptr<ubus_context, ContextFree>;

// No uloop_init: synchronous requests poll their own socket, and the loop
// would take over the host's signals.
UniqueUbus connect_broker(const char *path, [[maybe_unused]] Clock::time_point deadline)
{
#ifdef PELORIX_UBUS_SYSTEM
	return UniqueUbus(connect_system_ubus(path, deadline));
#else
	UniqueUbus ctx(ubus_connect_within(path, PELORIX_UBUS_TIMEOUT_MS));
	if (ctx)
		ctx->stray_cb = charge_stray;
	return ctx;
#endif
}

// What is left of the request's time, at least 1 ms so the invoke is still
// bounded (0 would mean no limit).
int remaining_ms(Clock::time_point deadline)
{
	auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
	return int(std::max<int64_t>(left.count(), 1));
}

void take_reply(ubus_request *req, int type, blob_attr *msg)
{
	auto *x = reinterpret_cast<Exchange *>(req->priv);
	if (!charge(x, blob_raw_len(msg)) && x->reply.request->handler)
		x->reply.request->handler(req, type, msg);
	if (x->over_cap)
		ubus_abort_request(req->ctx, req);
}

// The caller's path, else the broker named by the environment, else null
// for the client's default.
const char *broker_socket(const char *path)
{
	if (path)
		return path;
	const char *env = std::getenv(PELORIX_UBUS_SOCKET_ENV);
	return env && *env ? env : nullptr;
}

// The object's name and why the request failed, as level-0 log lines.
RequestFailure fail(const UbusRequest *req, const char *why, RequestFailure reason)
{
	log_msg(0, "%s\n", req->obj_name);
	log_msg(0, "%s\n", why);
	return reason;
}

RequestFailure deal_obj_message(UniqueUbus connection, Exchange *x, Clock::time_point deadline)
{
	if (!connection) {
		bridge_fail(1357, "deal_obj_message");
		return RequestFailure::connect;
	}
	// Freeing a context frees the system libubus's process-wide message
	// buffer too, so it is freed under the lock on every path: the context
	// is declared after the lock.
	[[maybe_unused]] auto lock = lock_client();
	UniqueUbus ctx = std::move(connection);
	UbusRequest *req = x->reply.request;
	if (!req->obj_name || !req->method) {
		bridge_fail(1369, "deal_obj_message");
		return RequestFailure::bad_request;
	}
	auto watch = watch_request(ctx.get(), deadline);
	if (int err = watch.error()) {
		TRACE_ERROR(1375, "no watch thread: %s.\n", std::strerror(err));
		return RequestFailure::no_watch;
	}
	[[maybe_unused]] PipeSignalHeld pipe_signal;
	InFlight flight(x);
	uint32_t id = 0;
	bool found = ubus_lookup_id(ctx.get(), req->obj_name, &id) == 0;
	if (x->over_cap)
		return fail(req, "reply too long", RequestFailure::over_cap);
	if (!found)
		return fail(req, "get ubus id error", RequestFailure::lookup);
	// An invoke not wholly sent reached no daemon: failed as the lookup is.
	ubus_request invoke;
	if (ubus_invoke_async_fd(ctx.get(), id, req->method, req->msg, &invoke, -1) != 0)
		return fail(req, "get ubus id error", RequestFailure::send);
	invoke.data_cb = take_reply;
	invoke.priv = &x->reply;
	// The reply, if any, has been handled when the wait returns.
	int status = ubus_complete_request(ctx.get(), &invoke, remaining_ms(deadline));
	if (x->over_cap)
		return fail(req, "reply too long", RequestFailure::over_cap);
	return invoke_failure(status);
}

} // namespace

bool charge_reply_bytes(size_t bytes)
{
	return !in_flight || !charge(in_flight, bytes);
}

RequestResult run_request(const char *path, UbusRequest *request, void *dest)
{
	if (!request) {
		bridge_fail(1391, "start_ubus_cmd");
		return RequestFailure::bad_request;
	}
	Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(PELORIX_UBUS_TIMEOUT_MS);
	Exchange x = {{request, dest}, 0, false};
	RequestFailure f = deal_obj_message(connect_broker(broker_socket(path), deadline), &x, deadline);
	after_request_buffer();
	return f;
}

uint32_t start_ubus_cmd(const char *path, UbusRequest *request, void *dest)
try {
	return run_request(path, request, dest);
}
EXPORT_FAILS_WITH(1)
