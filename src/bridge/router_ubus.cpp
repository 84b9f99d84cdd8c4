// The one synchronous request runner, with the reason each request failed.
#include "bridge/bridge.h"
#include "common/export_guard.h"

#include "bridge/client.h"
#include "bridge/request_buffer.h"
#include "common/trace.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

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

// Every message that answers nothing of ours counts too, where the client
// hands them over.
int charge_stray(ubus_context *, size_t len)
{
	return in_flight && charge(in_flight, len);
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
	ExchangeGuard guard(ctx.get(), deadline);
	if (int err = guard.error()) {
		TRACE_ERROR(1375, "no watch thread: %s.\n", std::strerror(err));
		return RequestFailure::no_watch;
	}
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
	RequestFailure f = deal_obj_message(connect_client(broker_socket(path), deadline, charge_stray), &x,
					    deadline);
	after_request_buffer();
	return f;
}

uint32_t start_ubus_cmd(const char *path, UbusRequest *request, void *dest)
try {
	return run_request(path, request, dest);
}
EXPORT_FAILS_WITH(1)
