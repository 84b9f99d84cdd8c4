// Interface names by index, MAC address text, and interface queries by ioctl.
#include "pelorix.h"

#include "common/export_guard.h"

#include "common/net.h"
#include "common/text.h"
#include "common/trace.h"
#include "common/unique.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

struct EthName {
	int index;
	const char *name;
};

// Searched linearly for an exact index, so the gaps and the order of the entries carry no meaning.
constexpr EthName eth_names[] = {
	{0, "br0"},
	{1, "br1"},
	{6, "archer"},
	{10, "eth0.1"},
	{11, "eth1"},
	{12, "eth0"},
	{13, "eth1.0"},
	{51, "br10"},
	{55, "br20"},
};

// Value 0 to 15 of a hex digit in either case, or -1 for any other character, the terminating NUL
// included; mac_aton relies on that to stop at the end of its text.
int hex_digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// Issues one interface ioctl on a fresh datagram socket. A name that does
// not fit the kernel's 16-byte field is refused rather than cut, so it can
// never address another interface.
bool if_query(const char *ifname, unsigned long request, struct ifreq &ifr)
{
	if (!ifname || std::strlen(ifname) >= IFNAMSIZ)
		return false;
	// The socket only gives ioctl a descriptor to work on, and UniqueFd closes it on both returns
	// below.
	UniqueFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
	if (!sock.valid())
		return false;
	// Bounded by the length check above: at most 15 characters and the NUL.
	std::strcpy(ifr.ifr_name, ifname);
	return ::ioctl(sock.get(), request, &ifr) == 0;
}

// Dotted-quad text of an address ioctl's answer, NUL-padded to len and
// always terminated.
void copy_addr_text(const struct sockaddr &sa, char *out, size_t len)
{
	const auto &sin = reinterpret_cast<const struct sockaddr_in &>(sa);
	// Zeroed first, so that if inet_ntop fails the caller gets an empty, fully padded field.
	char text[INET_ADDRSTRLEN] = {};
	inet_ntop(AF_INET, &sin.sin_addr, text, sizeof(text));
	pad_text(out, text, len);
}

// func and line come from the exported caller, so the trace names that function and its fixed
// number instead of this helper. A missing buffer, a refused name and a failed socket or ioctl all
// end in the same message and -1.
int addr_query(const char *ifname, char *out, size_t len, unsigned long request,
	       const char *func, int line, const char *what)
{
	struct ifreq ifr = {};
	if (!out || len == 0 || !if_query(ifname, request, ifr)) {
		trace(TraceKind::error, func, line, "%s socket failed\n", what);
		return -1;
	}
	copy_addr_text(request == SIOCGIFNETMASK ? ifr.ifr_netmask : ifr.ifr_addr, out, len);
	return 0;
}

} // namespace

bool if_hwaddr(const char *ifname, unsigned char mac[PELORIX_MAC_LEN])
{
	struct ifreq ifr = {};
	if (!if_query(ifname, SIOCGIFHWADDR, ifr))
		return false;
	std::memcpy(mac, ifr.ifr_hwaddr.sa_data, PELORIX_MAC_LEN);
	return true;
}

const char *get_eth_name(int index)
try {
	for (const auto &e : eth_names)
		if (e.index == index)
			return e.name;
	// An unknown index gives an empty string, not null, so a caller can print the result directly.
	return "";
}
EXPORT_FAILS_WITH(nullptr)

int mac_ntop(const unsigned char *mac, char *out)
try {
	if (!mac || !out)
		return 0;
	return std::snprintf(out, PELORIX_MAC_TEXT_SIZE, "%02x%02x%02x%02x%02x%02x",
			     mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}
EXPORT_FAILS_WITH(-1)

void mac_ntop_upper(const unsigned char *mac, char out[PELORIX_MAC_TEXT_SIZE])
{
	std::snprintf(out, PELORIX_MAC_TEXT_SIZE, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2],
		      mac[3], mac[4], mac[5]);
}

// Reads pairs of hex digits, with one optional '-' or ':' between pairs, and returns the number of
// bytes stored: "00:1a2B" with max 6 stores 00 1a 2b and returns 3. Malformed text gives 0 and
// text beyond max bytes gives -1; bytes stored before either failure stay in out.
int mac_aton(const char *text, unsigned char *out, int max)
try {
	if (max < 1)
		return -1;
	if (!text || !out)
		return 0;
	int count = 0;
	for (const char *p = text;;) {
		// Met by an empty text or one that ends in a separator, such as "00:" with room left.
		if (*p == '\0')
			return 0;
		int hi = hex_digit(p[0]);
		// p[0] is not the NUL here, so p[1] is at worst the terminator, which hex_digit rejects:
		// "001" returns 0.
		int lo = hi < 0 ? -1 : hex_digit(p[1]);
		if (lo < 0)
			return 0;
		out[count++] = static_cast<unsigned char>(hi * 16 + lo);
		p += 2;
		if (*p == '\0')
			return count;
		// Tested after the end of the text, so exactly max bytes still succeed.
		if (count >= max)
			return -1;
		if (*p == '-' || *p == ':')
			p++;
	}
}
EXPORT_FAILS_WITH(-1)

int dev_mac_fetch(char *out, size_t size, const char *ifname)
try {
	unsigned char mac[PELORIX_MAC_LEN];
	if (!out || !if_hwaddr(ifname, mac))
		return -1;
	char text[PELORIX_MAC_TEXT_SIZE];
	// Formatted at full size first, so a smaller size cuts the text but keeps it terminated.
	mac_ntop(mac, text);
	std::snprintf(out, size, "%s", text);
	return 0;
}
EXPORT_FAILS_WITH(-1)

int get_ifname_ip(const char *ifname, char *out, size_t len)
try {
	return addr_query(ifname, out, len, SIOCGIFADDR, "get_ifname_ip", 177, "SIOCGIFADDR");
}
EXPORT_FAILS_WITH(-1)

int get_ifname_mask(const char *ifname, char *out, size_t len)
try {
	return addr_query(ifname, out, len, SIOCGIFNETMASK, "get_ifname_mask", 188,
			  "SIOCGIFNETMASK");
}
EXPORT_FAILS_WITH(-1)

int get_ifname_mtu(const char *ifname)
try {
	struct ifreq ifr = {};
	if (!if_query(ifname, SIOCGIFMTU, ifr)) {
		TRACE_ERROR(199, "SIOCGIFMTU socket failed\n");
		return -1;
	}
	return ifr.ifr_mtu;
}
EXPORT_FAILS_WITH(-1)
