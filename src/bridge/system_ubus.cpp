#include "bridge/system_ubus.h"

extern "C" {
#include <libubox/avl.h>
#include <libubox/list.h>
#include <libubus.h>
}

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

#define PELORIX_STR(x) #x
#define PELORIX_XSTR(x) PELORIX_STR(x)
// The context is allocated here by the size in the headers the build was
// made with (libubus offers no allocation without its event loop), so it
// runs only on the libubus of those headers: readelf -p .pelorix.ubus shows
// them.
[[gnu::used, gnu::retain, gnu::section(".pelorix.ubus")]] constexpr char built_with[] =
	"libubus headers: struct ubus_context " PELORIX_XSTR(PELORIX_UBUS_CONTEXT_SIZE) " bytes";
static_assert(sizeof(ubus_context) == PELORIX_UBUS_CONTEXT_SIZE, "configured with other headers");

// libubus keys a context's objects by id; ours never has any.
int compare_ids(const void *k1, const void *k2, void *)
{
	uint32_t a = *static_cast<const uint32_t *>(k1);
	uint32_t b = *static_cast<const uint32_t *>(k2);
	return a < b ? -1 : a > b;
}

// Messages for objects of the context's own wait in its pending list after
// each request; it has no objects, so they are dropped. Each entry is one
// allocation that starts with its list node.
void drop_pending(uloop_timeout *timer)
{
	ubus_context *ctx = container_of(timer, ubus_context, pending_timer);
	while (!ctx->stack_depth && !list_empty(&ctx->pending)) {
		list_head *first = ctx->pending.next;
		list_del(first);
		std::free(first);
	}
}

// The default would end a running uloop: ours never runs one.
void connection_lost(ubus_context *) {}

void free_unconnected(ubus_context *ctx)
{
	std::free(ctx->msgbuf.data);
	std::free(ctx);
}

} // namespace

ubus_context *connect_system_ubus(const char *path, std::chrono::steady_clock::time_point deadline)
{
	auto *ctx = static_cast<ubus_context *>(std::calloc(1, sizeof(ubus_context)));
	if (!ctx)
		return nullptr;
	ctx->connection_lost = connection_lost;
	ctx->pending_timer.cb = drop_pending;
	ctx->msgbuf.data = static_cast<blob_attr *>(std::calloc(1, UBUS_MSG_CHUNK_SIZE));
	ctx->msgbuf_data_len = UBUS_MSG_CHUNK_SIZE;
	INIT_LIST_HEAD(&ctx->requests);
	INIT_LIST_HEAD(&ctx->pending);
#ifdef PELORIX_UBUS_AUTO_SUBSCRIBERS
	INIT_LIST_HEAD(&ctx->auto_subscribers);
#endif
	avl_init(&ctx->objects, compare_ids, false, nullptr);
	if (!ctx->msgbuf.data) {
		free_unconnected(ctx);
		return nullptr;
	}
	// A failed attempt has closed its socket but kept the number, which
	// another thread may own by now: never handed to the next one.
	for (;;) {
		ctx->sock.fd = -1;
		errno = 0;
		if (ubus_reconnect(ctx, path) == 0)
			return ctx;
		if (errno != EINTR || std::chrono::steady_clock::now() >= deadline)
			break;
	}
	free_unconnected(ctx);
	return nullptr;
}
