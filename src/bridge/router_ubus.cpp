// The request frame: object table, request buffer and the one synchronous
// request runner.
#include "bridge/bridge.h"

#include "common/trace.h"

extern "C" {
#include <libubox/uloop.h>
}

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

// Each thread builds its messages in its own buffer, so concurrent writers
// never mix fields and nothing is locked across a request.
struct RequestBuffer {
	blob_buf buf = {};
	~RequestBuffer() { blob_buf_free(&buf); }
};
thread_local RequestBuffer request_buffer;

// The system libubus builds and parses every message in process-wide buffers,
// so its requests must not overlap. Our own client keeps everything in the
// context, and one connection per request needs no lock at all.
#ifdef PELORIX_UBUS_SYSTEM
constinit std::mutex client_mutex;
std::unique_lock<std::mutex> lock_client()
{
	return std::unique_lock<std::mutex>(client_mutex);
}
#else
struct NoLock {};
NoLock lock_client()
{
	return {};
}
#endif

struct ContextFree {
	void operator()(ubus_context *ctx) const { ubus_free(ctx); }
};
using UniqueUbus = std::unique_ptr<ubus_context, ContextFree>;

// The caller's path, else the broker named by the environment, else null
// for the client's default.
const char *broker_socket(const char *path)
{
	if (path)
		return path;
	const char *env = std::getenv(PELORIX_UBUS_SOCKET_ENV);
	return env && *env ? env : nullptr;
}

const char *object_row(uint32_t index)
{
	return index < PELORIX_OBJ_COUNT ? object_name(index) : nullptr;
}

uint32_t deal_obj_message(UniqueUbus ctx, ReplyContext *reply)
{
	if (!ctx) {
		bridge_fail(1357, "deal_obj_message");
		return 1;
	}
	UbusRequest *req = reply->request;
	if (!req->obj_name || !req->method) {
		bridge_fail(1369, "deal_obj_message");
		return 1;
	}
	uint32_t id = 0;
	if (ubus_lookup_id(ctx.get(), req->obj_name, &id) != 0) {
		log_msg(0, "%s\n", req->obj_name);
		log_msg(0, "%s\n", "get ubus id error");
		return 1;
	}
	// The reply, if any, has been handled when the invoke returns; its own
	// status (time-out, daemon error) is not the caller's business.
	ubus_invoke_fd(ctx.get(), id, req->method, req->msg, req->handler, reply,
		       PELORIX_UBUS_TIMEOUT_MS, -1);
	return 0;
}

} // namespace

void bridge_fail(int num, const char *func)
{
	trace_bridge(num, func);
	printf_parameter_error();
}

uint32_t start_ubus_cmd(const char *path, UbusRequest *request, void *dest)
{
	if (!request) {
		bridge_fail(1391, "start_ubus_cmd");
		return 1;
	}
	[[maybe_unused]] auto lock = lock_client();
	uloop_init();
	UniqueUbus ctx(ubus_connect(broker_socket(path)));
	ReplyContext reply = {request, dest};
	return deal_obj_message(std::move(ctx), &reply);
}

int check_parameter(int32_t count, ...)
{
	va_list ap;
	va_start(ap, count);
	int missing = 0;
	for (int32_t i = 0; i < count && !missing; i++)
		missing = va_arg(ap, void *) == nullptr;
	va_end(ap);
	return missing;
}

int printf_parameter_error(void)
{
	log_msg(0, "%s", "get ubus id error");
	return 0;
}

struct blob_buf *get_vorna_buf(void)
{
	return &request_buffer.buf;
}

const char *get_vorna_string(uint32_t index)
{
	return object_row(index);
}

int get_vorna_string_with_idx(uint32_t index, int32_t value, char *dest)
{
	const char *name = object_row(index);
	if (!name || !dest)
		return -1;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
	std::snprintf(dest, PELORIX_OBJ_NAME_SIZE, name, value);
#pragma GCC diagnostic pop
	return 0;
}
