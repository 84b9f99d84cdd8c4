// URL redirection: the kernel module gets the URL in one netlink message and
// is loaded by the first request of the process.

#include "pelorix.h"
#include "common/export_guard.h"
#include "common/trace.h"
#include "common/unique.h"
#include "static_lock.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/uio.h>

namespace {

constexpr size_t msg_buffer_size = 1024;
constexpr size_t header_size = sizeof(struct nlmsghdr);
// With a 16-byte nlmsghdr, 1024 - 16 - 16 leaves 992 bytes of payload, and the assertion ties
// SEND_MSG_MAX_PAYLOAD to that. 1024 is a multiple of 4, so rounding a message length up cannot
// pass the end of the buffer.
constexpr size_t trailer_size = 16;
static_assert(header_size + SEND_MSG_MAX_PAYLOAD + trailer_size == msg_buffer_size);

constexpr uint32_t redirect_kind = 1;
constexpr uint32_t redirect_code = 404;
constexpr const char *load_module_command = "insmod /usr/lib/modules/pelorix_kernel/pelorix_kernel.ko";
constexpr const char *enable_key = "pelorix.redirection.en";
constexpr const char *url_key = "pelorix.redirection.url";

// Module-load counter: the first request loads the module, later ones
// never try again. The lock is held across the load, so a concurrent first
// request waits for the module instead of loading it a second time.
constinit StaticMutex load_mutex;
// Read and written only under load_mutex.
uint32_t module_loads = 0;

void load_module_once()
{
	std::lock_guard lock(load_mutex);
	if (module_loads)
		return;
	do_system("%s", load_module_command);
	module_loads++;
}

bool has_scheme(const char *url)
{
	return std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0;
}

constexpr size_t align4(size_t n) { return (n + 3) & ~size_t(3); }

} // namespace

int send_msg_to_kernel(int32_t protocol, uint32_t type, const void *payload, uint32_t len)
try {
	// A null payload is accepted only together with a length of 0.
	if (len > SEND_MSG_MAX_PAYLOAD || (len && !payload)) {
		TRACE_ERROR(58, "payload of %u bytes refused.\n", len);
		return 1;
	}
	// Zeroed, so trailer and padding go out as zeros; aligned, so the start can be used as an
	// nlmsghdr.
	alignas(nlmsghdr) uint8_t buffer[msg_buffer_size] = {};

	UniqueFd sock(socket(AF_NETLINK, SOCK_RAW, protocol));
	if (!sock.valid()) {
		// Saved at once, because the calls made for the trace may change errno.
		int err = errno;
		TRACE_ERROR(66, "Create sock failed : %s(%d).\n", std::strerror(err), err);
		return 1;
	}

	auto *nlh = reinterpret_cast<nlmsghdr *>(buffer);
	// A payload of 5 bytes gives 16 + 5 + 16 = 37, sent as 40.
	nlh->nlmsg_len = uint32_t(align4(header_size + len + trailer_size));
	nlh->nlmsg_type = uint16_t(type);
	if (len)
		std::memcpy(buffer + header_size, payload, len);

	// nl_pid stays 0, which addresses the kernel.
	sockaddr_nl kernel = {};
	kernel.nl_family = AF_NETLINK;
	iovec iov = {buffer, nlh->nlmsg_len};
	msghdr msg = {};
	msg.msg_name = &kernel;
	msg.msg_namelen = sizeof(kernel);
	msg.msg_iov = &iov;
	msg.msg_iovlen = 1;
	// A signal may interrupt sendmsg before anything is sent; only that case is repeated.
	ssize_t sent;
	do
		sent = sendmsg(sock.get(), &msg, 0);
	while (sent < 0 && errno == EINTR);
	if (sent < 0) {
		TRACE_ERROR(85, "get error sendmsg: %s\n", std::strerror(errno));
		return 1;
	}
	return 0;
}
EXPORT_FAILS_WITH(1)

int set_redirection(const char *url)
try {
	if (!url)
		return 1;
	// Zeroed, so no stack contents leave the process in bytes that are not set below.
	RedirectionMsg msg = {};
	bool empty = url[0] == '\0';

	load_module_once();

	// An empty URL gets no prefix: it must stay empty, and it goes out with enable 0.
	const char *prefix = empty || has_scheme(url) ? "" : "http://";
	std::snprintf(msg.url, sizeof(msg.url), "%s%s", prefix, url);
	msg.enable = empty ? 0 : 1;
	msg.kind = redirect_kind;
	msg.code = redirect_code;

	return send_msg_to_kernel(REDIRECTION_NL_PROTOCOL, REDIRECTION_MSG_TYPE, &msg, sizeof(msg));
}
EXPORT_FAILS_WITH(1)

int redirection_reload(void)
try {
	int enable = get_int_envram_value(enable_key);
	// Any value but 1 is handed back as it is and nothing is sent to the kernel.
	if (enable != 1)
		return enable;
	char url[REDIRECTION_URL_SIZE] = {};
	int ret = envram_get_common(url_key, url, sizeof(url));
	// Ends the text within the array whatever the read put in the last byte.
	url[sizeof(url) - 1] = '\0';
	if (!url[0])
		return ret;
	return set_redirection(url);
}
EXPORT_FAILS_WITH(1)
