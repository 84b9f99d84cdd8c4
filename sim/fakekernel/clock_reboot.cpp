// The clock and the reboot paths: settimeofday, reboot and the reboot system
// call are recorded and never reach the kernel, whether or not
// $PELORIX_FAKE_DIR is set. Every other system call number goes to the
// C library's syscall unchanged; sync is recorded and then really done.
//
// Files under $PELORIX_FAKE_DIR:
//   settimeofday.log   one line per call: "<seconds> <microseconds> <tz>",
//                      tz "null" or "set"; "null" alone for a null time
//   settimeofday.fail  control: when present the call fails with EPERM, as
//                      for a process without the right to set the clock
//   reboot.log         one line per step, in call order: "sync",
//                      "reboot 0x<cmd>", "syscall 0x<magic1> 0x<magic2> 0x<cmd>"
// Both reboot calls fail with EPERM, so a caller goes on as it would where
// the kernel refused.

#include "fake_files.h"
#include "next.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <sys/reboot.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The reboot system call and glibc's syscall() take at most seven
// register-sized arguments after the number.
constexpr int syscall_args = 7;

void record(const char *file, const char *line)
{
	if (fake::dir())
		fake::append(file, line);
}

bool clock_refused()
{
	return fake::dir() && ::access(fake::path("settimeofday.fail").c_str(), F_OK) == 0;
}

int set_clock(bool given, int64_t sec, int64_t usec, const void *tz)
{
	char line[96];
	if (given)
		std::snprintf(line, sizeof line, "%" PRId64 " %" PRId64 " %s\n", sec, usec,
			      tz ? "set" : "null");
	else
		std::snprintf(line, sizeof line, "null\n");
	record("settimeofday.log", line);
	if (clock_refused()) {
		errno = EPERM;
		return -1;
	}
	return 0;
}

long refuse_reboot(const char *line)
{
	record("reboot.log", line);
	errno = EPERM;
	return -1;
}

constinit fake::Next<long (*)(long, ...)> next_syscall{"syscall"};
constinit fake::Next<void (*)()> next_sync{"sync"};

} // namespace

extern "C" {

// The C library's own layout for the symbol settimeofday: two longs.
struct fake_timeval {
	long tv_sec;
	long tv_usec;
};

// Declared with the layout read here: <sys/time.h> would name its own
// struct timeval.
int settimeofday(const fake_timeval *tv, const void *tz);

int settimeofday(const fake_timeval *tv, const void *tz)
{
	return tv ? set_clock(true, tv->tv_sec, tv->tv_usec, tz) : set_clock(false, 0, 0, tz);
}

#if __SIZEOF_LONG__ == 4
// 32-bit programs built with 64-bit time_t reach this name instead.
struct fake_timeval64 {
	int64_t tv_sec;
	int64_t tv_usec;
};

// glibc's name for it, then musl's.
int __settimeofday64(const fake_timeval64 *tv, const void *tz);
int __settimeofday_time64(const fake_timeval64 *tv, const void *tz);

int __settimeofday64(const fake_timeval64 *tv, const void *tz)
{
	return tv ? set_clock(true, tv->tv_sec, tv->tv_usec, tz) : set_clock(false, 0, 0, tz);
}

int __settimeofday_time64(const fake_timeval64 *tv, const void *tz)
{
	return __settimeofday64(tv, tz);
}
#endif

void sync(void)
{
	record("reboot.log", "sync\n");
	if (auto real = next_sync.get())
		real();
}

int reboot(int cmd)
{
	char line[40];
	std::snprintf(line, sizeof line, "reboot 0x%08x\n", static_cast<unsigned>(cmd));
	return static_cast<int>(refuse_reboot(line));
}

long syscall(long number, ...)
{
	long a[syscall_args];
	va_list ap;
	va_start(ap, number);
	for (long &arg : a)
		arg = va_arg(ap, long);
	va_end(ap);

	if (number == SYS_reboot) {
		char line[80];
		std::snprintf(line, sizeof line, "syscall 0x%08x 0x%08x 0x%08x\n",
			      static_cast<unsigned>(a[0]), static_cast<unsigned>(a[1]),
			      static_cast<unsigned>(a[2]));
		return refuse_reboot(line);
	}
	auto real = next_syscall.get();
	if (!real) {
		errno = ENOSYS;
		return -1;
	}
	return real(number, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
}

} // extern "C"
