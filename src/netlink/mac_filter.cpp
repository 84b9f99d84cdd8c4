// Bandwidth-manager channel to the kernel module and the MAC-filter
// operations carried over it: one handle per operation, one block per message.

// The check on a second open channel stays in release builds.
#undef NDEBUG
#include <cassert>

#include "pelorix.h"
#include "common/export_guard.h"
#include "common/trace.h"
#include "static_lock.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>

NlHandle *g_handle = nullptr;

namespace {

constexpr uint32_t tx_size = 4096;
constexpr uint32_t rx_size = 512;
constexpr uint32_t mac_size = 6;

// Keeps concurrent host calls from meeting in g_handle.
constinit StaticMutex channel_mutex;

struct FilterConfig {
	uint16_t enable;
	uint16_t mode;
};
static_assert(sizeof(FilterConfig) == 4);

// Opens the channel for one operation and closes it on every path.
class Channel {
public:
	Channel() : open_(bm_nl_init() == 0) {}
	~Channel()
	{
		if (open_)
			bm_nl_fini();
	}
	Channel(const Channel &) = delete;
	Channel &operator=(const Channel &) = delete;
	bool open() const { return open_; }

private:
	bool open_;
};

int32_t push(uint32_t tag, const void *data, uint32_t len) { return bm_nl_push(BM_NL_MSG_TYPE, tag, data, len); }

int32_t send_one(uint32_t tag, const void *data, uint32_t len)
{
	std::lock_guard lock(channel_mutex);
	Channel channel;
	if (!channel.open())
		return -1;
	return push(tag, data, len);
}

// Lists longer than one message go out in slices, in order; the first
// failed slice ends the operation.
int32_t push_nodes(uint32_t tag, const uint8_t *macs, uint32_t count)
{
	uint32_t sent = 0;
	do {
		uint32_t slice = std::min(count - sent, uint32_t(BM_MAX_NODES));
		int32_t ret = push(tag, macs + size_t(sent) * mac_size, slice * mac_size);
		if (ret != 0)
			return ret;
		sent += slice;
	} while (sent < count);
	return 0;
}

int32_t send_nodes(uint32_t tag, const uint8_t *macs, uint32_t count, bool trace)
{
	if (!macs)
		return -1;
	std::lock_guard lock(channel_mutex);
	Channel channel;
	if (!channel.open())
		return -1;
	if (trace)
		trace_text("Send buffer: %d - %d\n", int(mac_size), int(count));
	return push_nodes(tag, macs, count);
}

} // namespace

int32_t bm_nl_init(void)
try {
	assert(g_handle == NULL);
	g_handle = nl_alloc_handle(tx_size, rx_size);
	if (!g_handle)
		return -1;
	if (nl_connect(g_handle, BM_NL_PROTOCOL) != 0) {
		nl_free_handle(g_handle);
		g_handle = nullptr;
		return -1;
	}
	return 0;
}
EXPORT_FAILS_WITH(-1)

int32_t bm_nl_push(uint32_t type, uint32_t tag, const void *data, uint32_t len)
try {
	nl_init_msg(g_handle);
	nl_set_msg_type(g_handle, uint16_t(type));
	int ret = nl_push_msg_blk(g_handle, data, len, tag);
	if (ret != 0)
		return ret;
	return nl_send(g_handle);
}
EXPORT_FAILS_WITH(-1)

void bm_nl_fini(void)
try {
	if (g_handle)
		nl_free_handle(g_handle);
	g_handle = nullptr;
}
EXPORT_FAILS_WITH()

int32_t macfilter_enable(uint32_t mode)
try {
	if (mode != 1 && mode != 2)
		return -1;
	FilterConfig config = {1, uint16_t(mode)};
	return send_one(BM_TAG_FILTER, &config, sizeof(config));
}
EXPORT_FAILS_WITH(-1)

int32_t macfilter_disable(void)
try {
	std::lock_guard lock(channel_mutex);
	Channel channel;
	if (!channel.open())
		return -1;
	uint32_t none = 0;
	push(BM_TAG_CLEAR_NODES, &none, sizeof(none));
	FilterConfig off = {0, 0};
	return push(BM_TAG_FILTER, &off, sizeof(off));
}
EXPORT_FAILS_WITH(-1)

int32_t macfilter_clear_node(void)
try {
	uint32_t none = 0;
	return send_one(BM_TAG_CLEAR_NODES, &none, sizeof(none));
}
EXPORT_FAILS_WITH(-1)

int32_t macfilter_add_nodes(const uint8_t *macs, uint32_t count)
try {
	return send_nodes(BM_TAG_ADD_NODES, macs, count, true);
}
EXPORT_FAILS_WITH(-1)

int32_t macfilter_del_nodes(const uint8_t *macs, uint32_t count)
try {
	return send_nodes(BM_TAG_DEL_NODES, macs, count, false);
}
EXPORT_FAILS_WITH(-1)
