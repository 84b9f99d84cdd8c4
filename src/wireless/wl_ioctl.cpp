// Wireless-extension requests to the WLAN driver and named driver commands.
#include "common/export_guard.h"
#include "wireless/wl_ioctl.h"

#include "common/trace.h"
#include "common/unique.h"
#include "pelorix.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

// Commands the driver does not list in its private table.
const iw_priv_args builtin_cmds[] = {
	{0x8B33, 0, 0, "scanReq"},
	{0x8B34, 0, 0, "scanResult"},
	{0x8B30, 0, 0, "getClientReq"},
};

// The length field has 16 bits, so len must not exceed 65535; the survey's 45060 bytes fit.
void set_payload(struct iwreq &wrq, void *buf, int len)
{
	wrq.u.data.pointer = buf;
	wrq.u.data.length = uint16_t(len);
	wrq.u.data.flags = 0;
}

} // namespace

// The socket carries no traffic: it only gives the ioctls a descriptor to work on.
int wl_open_sock()
{
	return ::socket(AF_INET, SOCK_DGRAM, 0);
}

bool wl_name_fits(const char *ifname)
{
	return ifname && std::strlen(ifname) < IFNAMSIZ;
}

int wl_name_ioctl(int sock, const char *ifname, uint32_t request, struct iwreq *wrq)
{
	if (!wl_name_fits(ifname)) {
		errno = EINVAL;
		return -1;
	}
	// The check above leaves room for the NUL, and strncpy fills the rest of the field with zeros.
	std::strncpy(wrq->ifr_name, ifname, IFNAMSIZ);
	return ::ioctl(sock, request, wrq);
}

bool wl_priv_name_is(const iw_priv_args &row, const char *name)
{
	// Both lengths are compared first, so a prefix such as "scan" does not match "scanReq", and a
	// 16-byte row name is never read past its end.
	size_t n = strnlen(row.name, sizeof row.name);
	return std::strlen(name) == n && std::memcmp(row.name, name, n) == 0;
}

int wl_priv_table(int sock, const char *ifname, PrivTable &rows)
{
	std::memset(rows, 0, sizeof rows);
	struct iwreq wrq = {};
	// The length counts rows here, not bytes.
	set_payload(wrq, rows, priv_table_rows);
	if (wl_name_ioctl(sock, ifname, SIOCGIWPRIV, &wrq) < 0)
		return -1;
	// The driver writes its row count back into the length; the limit keeps callers' loops inside
	// the array.
	return std::min<int>(wrq.u.data.length, priv_table_rows);
}

// Built-in names are tried first, so they need no request to the driver and win over a row of the
// same name in its table.
uint32_t find_cmd_by_cmdname(const char *ifname, const char *cmdname, int sock)
{
	for (const auto &row : builtin_cmds)
		if (wl_priv_name_is(row, cmdname))
			return row.cmd;

	PrivTable rows;
	int n = wl_priv_table(sock, ifname, rows);
	if (n <= 0) {
		TRACE_ERROR(71, "get ioctl all command info fail!");
		return wl_cmd_unknown;
	}
	for (int i = 0; i < n; i++)
		if (wl_priv_name_is(rows[i], cmdname))
			return rows[i].cmd;
	TRACE_ERROR(77, "Invalid command : %s\n", cmdname);
	return wl_cmd_unknown;
}

int wl_ifname_check(const char *ifname)
try {
	UniqueFd sock(wl_open_sock());
	if (!sock.valid()) {
		TRACE_ERROR(87, "open sock fail!");
		return -1;
	}
	// A name query serves as the test: it fails for an interface that is absent or has no wireless
	// extensions.
	struct iwreq wrq = {};
	return wl_name_ioctl(sock.get(), ifname, SIOCGIWNAME, &wrq) < 0 ? -1 : 0;
}
EXPORT_FAILS_WITH(-1)

int do_rtl_wlioctl_cmd(const char *ifname, const char *cmdname, void *buf, int len)
try {
	if (!ifname || !cmdname)
		return -1;
	UniqueFd sock(wl_open_sock());
	if (!sock.valid()) {
		TRACE_ERROR(100, "open sock fail!");
		return -1;
	}
	struct iwreq wrq = {};
	if (wl_name_ioctl(sock.get(), ifname, SIOCGIWNAME, &wrq) < 0) {
		TRACE_ERROR(105, "Get wireless ifname[%s] cmdname[%s] failed\n", ifname, cmdname);
		return -1;
	}
	uint32_t cmd = find_cmd_by_cmdname(ifname, cmdname, sock.get());
	if (cmd == wl_cmd_unknown) {
		TRACE_ERROR(110, "ioctl[%s] cmd not find!", cmdname);
		return -1;
	}
	// The name query has written its answer into the same union, so the request is cleared before
	// the payload is set.
	wrq = {};
	set_payload(wrq, buf, len);
	if (wl_name_ioctl(sock.get(), ifname, cmd, &wrq) < 0) {
		TRACE_ERROR(116, "exec ioctl[%s] failed : %s\n", cmdname, std::strerror(errno));
		return -1;
	}
	// The length as the driver left it, 0 to 65535, so a negative result is always a failure.
	return wrq.u.data.length;
}
EXPORT_FAILS_WITH(-1)

int wlioctl_wifi_mib(const char *ifname, uint32_t request, void *buf, int len)
try {
	UniqueFd sock(wl_open_sock());
	if (!sock.valid()) {
		TRACE_ERROR(126, "open sock fail!");
		return -1;
	}
	struct iwreq wrq = {};
	set_payload(wrq, buf, len);
	return wl_name_ioctl(sock.get(), ifname, request, &wrq) < 0 ? -1 : 0;
}
EXPORT_FAILS_WITH(-1)
