// Contexts for one connection each, with one spent context kept per thread
// for the next connect: a request then costs no allocation for its context,
// buffers or queues.
#include "ubus_internal.h"

#include "thread_spares.h"

namespace ubus_impl {

namespace {

// Buffers grown past this by a large reply are not kept.
constexpr size_t kept_buffer_max = 64 * 1024;

void destroy(ubus_context *ctx)
{
	if (!ctx)
		return;
	delete ctx->impl;
	delete ctx;
}

// The thread's spent context, freed at its exit like the library's spares.
struct SpareContext {
	ubus_context *ctx;
	SparePhase phase;
};
constinit thread_local SpareContext spare = {};

void release_spare()
{
	destroy(spare.ctx);
	spare.ctx = nullptr;
	spare.phase = SparePhase::gone;
}
constexpr SpareKind spare_kind = {release_spare};

// Nothing but buffers is left: no object, request, queued call or loop entry.
bool reusable(const ubus_context *ctx)
{
	const ubus_context_impl *impl = ctx->impl;
	return !ctx->sock.registered && !impl->in_loop && impl->depth == 0 &&
	       list_empty(&impl->objects) && list_empty(&impl->requests) && impl->backlog.empty();
}

void keep_buffers_small(ubus_context_impl *impl)
{
	impl->rx.clear();
	impl->rx_off = 0;
	if (impl->rx.capacity() > kept_buffer_max)
		ByteBuffer().swap(impl->rx);
	if (impl->scratch.words.capacity() * sizeof(uint32_t) > kept_buffer_max)
		std::vector<uint32_t>().swap(impl->scratch.words);
	if (size_t(impl->out.buflen) > kept_buffer_max)
		blob_buf_free(&impl->out);
}

// A context as new, its impl's buffers and storage kept.
void reset(ubus_context *ctx)
{
	ubus_context_impl *impl = ctx->impl;
	keep_buffers_small(impl);
	impl->lost = false;
	impl->loss_reported = false;
	impl->deadline = -1;
	ubus_context_impl *kept = impl;
	*ctx = ubus_context{};
	ctx->impl = kept;
	ctx->sock.fd = -1;
}

} // namespace

ubus_context *take_context()
{
	ubus_context *ctx = spare.ctx;
	spare.ctx = nullptr;
	if (!ctx) {
		ctx = new (std::nothrow) ubus_context();
		if (!ctx)
			return nullptr;
		ctx->impl = new (std::nothrow) ubus_context_impl;
		if (!ctx->impl) {
			delete ctx;
			return nullptr;
		}
		ctx->impl->ctx = ctx;
		ctx->sock.fd = -1;
	}
	return ctx;
}

void give_back_context(ubus_context *ctx)
{
	if (spare.ctx || !reusable(ctx) || !may_keep_spares(spare_kind, spare.phase)) {
		destroy(ctx);
		return;
	}
	reset(ctx);
	spare.ctx = ctx;
}

} // namespace ubus_impl
