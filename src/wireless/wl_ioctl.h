// Driver access shared by the WLAN helpers: wireless-extension requests on
// a datagram socket, and the driver's private-command table.
#pragma once

#include <cstdint>
#include <iwlib.h>

constexpr uint32_t wl_cmd_unknown = 0xFFFFFFFF;
constexpr int priv_table_rows = 128;

using PrivTable = iw_priv_args[priv_table_rows];

int wl_open_sock();
// A name the driver's requests can carry whole (at most IFNAMSIZ - 1 bytes).
bool wl_name_fits(const char *ifname);
// Names the request after ifname and issues it; -1 (errno EINVAL) for a
// name that does not fit the request.
int wl_name_ioctl(int sock, const char *ifname, uint32_t request, struct iwreq *wrq);
uint32_t find_cmd_by_cmdname(const char *ifname, const char *cmdname, int sock);

// Fetches the driver's private commands; the number of rows (0 when it has
// none), or -1 when the driver refuses.
int wl_priv_table(int sock, const char *ifname, PrivTable &rows);
// Exact name match; a row name fills at most 16 bytes and may lack its NUL.
bool wl_priv_name_is(const iw_priv_args &row, const char *name);
