/*
 * Defines C library functions such as ioctl and sendmsg in the program itself, so that calls from
 * the library under test land here first. Each wrapper looks up the next definition once with
 * dlsym and calls it while a HeapUncounted object is in scope. Only ioctl has a second path: while
 * in_process is set, wireless requests that name in_process_ifname are answered by
 * answer_in_process from priv_table and scan_payload. An InProcessDriver object sets that flag for
 * its lifetime, and set_in_process_scan should come before the first scan, because the payload
 * starts as a single zero byte.
 */
#include "kernel_front.h"

#include "support/heap.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <linux/wireless.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace {

constexpr unsigned long scan_req = 0x8B33;
constexpr unsigned long scan_result = 0x8B34;

// The driver's usual "set_mib" and "get_mib" rows.
const iw_priv_args priv_table[] = {
	{0x89F1, IW_PRIV_TYPE_CHAR | 1024, 0, "set_mib"},
	{0x89F2, IW_PRIV_TYPE_CHAR | 1024, IW_PRIV_TYPE_BYTE | 1024, "get_mib"},
};

bool in_process;
std::string scan_payload(1, '\0');

// RTLD_NEXT skips the wrapper that asks; a plain lookup by name could find it again and recurse.
template <typename Fn> Fn next(const char *name)
{
	return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// Keeps the ioctl convention: 0 for success, or -1 with errno set.
int answer_in_process(unsigned long request, iwreq &wrq)
{
	switch (request) {
	case SIOCGIWNAME:
		std::strncpy(wrq.u.name, "IEEE 802.11bgn", IFNAMSIZ);
		return 0;
	case SIOCGIWPRIV:
		// The length counts table rows here, not bytes. Two rows need a length of at least 2, and
		// the reply sets it to the number filled in.
		if (wrq.u.data.length < std::size(priv_table)) {
			errno = E2BIG;
			return -1;
		}
		std::memcpy(wrq.u.data.pointer, priv_table, sizeof priv_table);
		wrq.u.data.length = uint16_t(std::size(priv_table));
		return 0;
	case scan_req:
		if (wrq.u.data.length > 0)
			*static_cast<uint8_t *>(wrq.u.data.pointer) = 0;
		return 0;
	case scan_result: {
		// Copies no more than the caller's buffer holds and reports that size. As the limit came
		// from a 16-bit length, the cast below loses nothing.
		size_t n = std::min<size_t>(scan_payload.size(), wrq.u.data.length);
		std::memcpy(wrq.u.data.pointer, scan_payload.data(), n);
		wrq.u.data.length = uint16_t(n);
		return 0;
	}
	default:
		return 0; // a private command taken as done
	}
}

// Covers the standard wireless range, which holds both scan requests, and the 16 device-private
// numbers, which hold the rows of priv_table.
bool is_wireless(unsigned long request)
{
	return (request >= SIOCIWFIRST && request <= SIOCIWLAST) ||
	       (request >= SIOCDEVPRIVATE && request <= SIOCDEVPRIVATE + 15);
}

} // namespace

namespace bench {

void set_in_process_scan(const std::string &payload)
{
	scan_payload = payload;
}

InProcessDriver::InProcessDriver()
{
	in_process = true;
}

InProcessDriver::~InProcessDriver()
{
	in_process = false;
}

} // namespace bench

extern "C" {

int ioctl(int fd, unsigned long request, ...) noexcept
{
	va_list ap;
	va_start(ap, request);
	void *arg = va_arg(ap, void *);
	va_end(ap);
	// The request is checked before the cast, since other ioctls pass pointers to other types.
	if (in_process && arg && is_wireless(request)) {
		auto &wrq = *static_cast<iwreq *>(arg);
		if (strncmp(wrq.ifr_name, bench::in_process_ifname, IFNAMSIZ) == 0)
			return answer_in_process(request, wrq);
	}
	static auto real = next<int (*)(int, unsigned long, ...)>("ioctl");
	bench::HeapUncounted fake_side;
	return real(fd, request, arg);
}

int socket(int domain, int type, int protocol) noexcept
{
	static auto real = next<decltype(&::socket)>("socket");
	bench::HeapUncounted fake_side;
	return real(domain, type, protocol);
}

int bind(int fd, const sockaddr *addr, socklen_t len) noexcept
{
	static auto real = next<decltype(&::bind)>("bind");
	bench::HeapUncounted fake_side;
	return real(fd, addr, len);
}

ssize_t sendmsg(int fd, const msghdr *m, int flags)
{
	static auto real = next<decltype(&::sendmsg)>("sendmsg");
	bench::HeapUncounted fake_side;
	return real(fd, m, flags);
}

ssize_t sendto(int fd, const void *buf, size_t len, int flags, const sockaddr *to, socklen_t tolen)
{
	static auto real = next<decltype(&::sendto)>("sendto");
	bench::HeapUncounted fake_side;
	return real(fd, buf, len, flags, to, tolen);
}

ssize_t recvmsg(int fd, msghdr *m, int flags)
{
	static auto real = next<decltype(&::recvmsg)>("recvmsg");
	bench::HeapUncounted fake_side;
	return real(fd, m, flags);
}

int close(int fd)
{
	static auto real = next<decltype(&::close)>("close");
	bench::HeapUncounted fake_side;
	return real(fd);
}

int settimeofday(const timeval *tv, const struct timezone *tz) noexcept
{
	static auto real = next<decltype(&::settimeofday)>("settimeofday");
	bench::HeapUncounted fake_side;
	return real(tv, tz);
}

} // extern "C"
