// Who the router is and how loaded it is; the lifecycle entry points and the
// fixed answers the host expects to find.
#include "pelorix.h"

#include "common/export_guard.h"

#include "api/daemon_request.h"
#include "api/identity.h"
#include "common/fixed_path.h"
#include "common/net.h"
#include "common/sleep.h"
#include "common/text.h"
#include "common/trace.h"
#include "common/unique.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sys/sysinfo.h>
#include <unistd.h>

// Set from SOURCE_DATE_EPOCH for reproducible builds.
#ifndef PELORIX_BUILD_DATE
#define PELORIX_BUILD_DATE __DATE__
#endif

namespace {

constexpr const char version_path[] = "/etc/zk_version.conf";
constexpr const char stat_path[] = "/proc/stat";
constexpr const char lan_mac_ifname[] = "eth0";
constexpr const char cpu_name[] = "BCM6755";
constexpr const char mem_vendor[] = "winbond";
// A tenth of a second, in nanoseconds; get_cpu_use blocks for this long.
constexpr struct timespec cpu_sample_gap = {0, 100000000};

constexpr const char *month_names[] = {
	"Jan", "Feb", "Mar", "Apr", "May", "Jun",
	"Jul", "Aug", "Sep", "Oct", "Nov", "Dec",
};
static_assert(std::size(month_names) == 12, "a month's number is its row plus one");

} // namespace

int get_total_cpu_time(CpuTimes &out)
{
	std::string path = fixed_path(stat_path);
	UniqueFile f(std::fopen(path.c_str(), "r"));
	if (!f) {
		trace(TraceKind::error, "get_total_cpu_time", 1037, "Open /proc/stat");
		return -1;
	}
	char line[512] = {};
	// One line is enough: the first line of /proc/stat sums all CPUs, and the lines for single
	// CPUs follow it.
	if (!std::fgets(line, sizeof(line), f.get()))
		return -1;
	// "cpu" then user nice system idle iowait irq softirq steal guest;
	// the sums wrap in 32 bits, which the differences tolerate.
	const char *p = line + std::strcspn(line, " \t");
	// p starts after the "cpu" label, and strtoull skips the blanks before each number. A line
	// with fewer than nine numbers ends the loop early and keeps the sums so far.
	uint32_t total = 0, idle = 0;
	for (int i = 0; i < 9; i++) {
		char *end;
		unsigned long long v = std::strtoull(p, &end, 10);
		if (end == p)
			break;
		p = end;
		total += static_cast<uint32_t>(v);
		if (i == 3)
			idle = static_cast<uint32_t>(v);
	}
	out = {total, idle};
	return 0;
}

uint16_t cpu_use_between(const CpuTimes &a, const CpuTimes &b)
{
	// Unsigned subtraction gives the right distance even across a wrap: from 4294967290 to 10 is
	// 16.
	uint32_t dt = b.total - a.total;
	uint32_t di = b.idle - a.idle;
	trace(TraceKind::debug, "get_cpu_use", 1075, "total : %u, idle : %u\n", dt, di);
	// Idle running ahead of the total (counters that went back) is an idle
	// interval, not a busy share past 100.
	if (dt == 0 || di >= dt)
		return 0;
	// The factor is 64 bits wide so that the product cannot overflow. A dt of 40 with a di of 30
	// gives 10 * 100 / 40 = 25.
	return static_cast<uint16_t>((dt - di) * 100ull / dt);
}

uint16_t mem_use_percent(unsigned long total, unsigned long free)
{
	unsigned long used = total - free;
	// Dividing by a hundredth of the total avoids used * 100, which could overflow a 32-bit long.
	// Total 1000 and free 400 give 600 / 10 = 60. Totals below 100 would make the step zero, so
	// they take the direct formula.
	unsigned long step = total / 100;
	unsigned long use;
	if (step > 0)
		use = used / step;
	else
		use = total > 0 ? used * 100 / total : 0;
	// The step is rounded down, so the quotient can pass 100: total 199 with nothing free gives
	// 199 / 1.
	if (use > 100)
		use = 100;
	trace(TraceKind::debug, "get_mem_use", 1094,
	      "totalram : %lu, freeram : %lu, useram : %u, use : %u\n", total, free,
	      static_cast<unsigned>(used), static_cast<unsigned>(use));
	return static_cast<uint16_t>(use);
}

void version_from_line(const char *line, char version[PELORIX_VERSION_SIZE])
{
	constexpr char suffix[] = "_cn";
	// Room for 127 characters, the suffix and the NUL, so the strcat below fits even after a
	// full-length line.
	char text[128 + sizeof(suffix)];
	copy_text(text, line, 128);
	if (char *dashes = std::strstr(text, " --"))
		*dashes = '\0';
	// Both cuts come before the suffix is added, or it would land behind the build text or the
	// line end. "1.2 --x" becomes "1.2_cn".
	text[std::strcspn(text, "\r\n")] = '\0';
	std::strcat(text, suffix);
	copy_text(version, text, PELORIX_VERSION_SIZE);
}

void build_date_fill(const char *date, RouterVersion &out)
{
	char month_name[16] = {};
	int day = 0, year = 0;
	// The width 15 leaves space for the NUL in month_name. Parts that do not parse stay zero and
	// reach the record as zero.
	std::sscanf(date, "%15s %d %d", month_name, &day, &year);
	int month = 0;
	// The loop stops at the first match because month is then non-zero; "Dec" in row 11 gives 12.
	// An unknown name leaves month 0.
	for (size_t i = 0; i < std::size(month_names) && month == 0; i++)
		if (std::strncmp(month_name, month_names[i], 3) == 0)
			month = static_cast<int>(i) + 1;
	// The year is split over two bytes: 2021 becomes 20 and 21.
	out.build_century = static_cast<uint8_t>(year / 100);
	out.build_year = static_cast<uint8_t>(year % 100);
	out.build_month = static_cast<uint8_t>(month);
	out.build_day = static_cast<uint8_t>(day);
}

const char *build_date(void)
{
	return PELORIX_BUILD_DATE;
}

pelorix_status get_router_sn(char *sn)
try {
	// read_text refuses a null sn before any request is sent. The caller's buffer must hold the
	// whole width of the reply's field, since no size is passed.
	return read_text<request::DevInfoGet>(sn, &DevInfoReply::sn);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_router_vender(char *vendor)
try {
	return read_text<request::DevInfoGet>(vendor, &DevInfoReply::vendor);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_router_model(char *model)
try {
	return read_text<request::DevInfoGet>(model, &DevInfoReply::model);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_router_mac(unsigned char *mac)
try {
	if (!mac)
		return PELORIX_FAIL;
	// mac is written only when the request succeeded; on failure the caller's bytes stay as they
	// were.
	return read_record<request::DevInfoGet>(
		[&](const DevInfoReply &info) { mac_aton(info.mac, mac, PELORIX_MAC_LEN); });
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_router_lan_mac(unsigned char *mac)
try {
	if (!mac)
		return PELORIX_FAIL;
	if_hwaddr(lan_mac_ifname, mac);
	return PELORIX_OK;
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_router_version(RouterVersion *out)
try {
	if (!out)
		return PELORIX_FAIL;
	std::string path = fixed_path(version_path);
	if (UniqueFile f{std::fopen(path.c_str(), "r")}) {
		char line[128] = {};
		// An empty file still gives a version, the bare suffix. Only a file that cannot be opened
		// leaves out->version untouched.
		if (!std::fgets(line, sizeof(line), f.get()))
			line[0] = '\0';
		version_from_line(line, out->version);
	}
	build_date_fill(build_date(), *out);
	// version is the caller's when the file is missing: it need not end in a NUL.
	TRACE_DEBUG(382, "ver : %.*s, %d %d %d %d\n", PELORIX_VERSION_SIZE, out->version,
		    out->build_century, out->build_year, out->build_month, out->build_day);
	return PELORIX_OK;
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_cpu_cfg(char *cpu)
try {
	if (!cpu)
		return PELORIX_FAIL;
	// The copy includes the NUL, so cpu must have room for at least 8 bytes.
	std::memcpy(cpu, cpu_name, sizeof(cpu_name));
	return PELORIX_OK;
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_mem_cfg(MemCfg *out)
try {
	if (!out)
		return PELORIX_FAIL;
	struct sysinfo si = {};
	if (::sysinfo(&si) != 0)
		return PELORIX_SYS_ERROR;
	// A mem_unit of 0 is taken as sizes counted in bytes.
	uint64_t unit = si.mem_unit ? si.mem_unit : 1;
	// Decimal megabytes, multiplied in 64 bits: 268435456 bytes give 268.
	out->size = static_cast<uint32_t>(si.totalram * unit / 1000000);
	std::memset(out->vendor, 0, sizeof(out->vendor));
	std::memcpy(out->vendor, mem_vendor, sizeof(mem_vendor));
	return PELORIX_OK;
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

uint16_t get_cpu_use(void)
try {
	// Both samples are needed. If either fails the result is 0, which a caller cannot tell from an
	// idle CPU.
	CpuTimes a, b;
	if (get_total_cpu_time(a) != 0)
		return 0;
	sleep_whole(cpu_sample_gap);
	if (get_total_cpu_time(b) != 0)
		return 0;
	return cpu_use_between(a, b);
}
EXPORT_FAILS_WITH(0)

uint16_t get_mem_use(void)
try {
	struct sysinfo si = {};
	if (::sysinfo(&si) != 0)
		return 0;
	// mem_unit is not needed here because it cancels out of a ratio. Only freeram counts as free,
	// so memory used for buffers counts as used.
	return mem_use_percent(si.totalram, si.freeram);
}
EXPORT_FAILS_WITH(0)

int64_t get_duration_time(void)
try {
	struct sysinfo si = {};
	if (::sysinfo(&si) != 0)
		return -1;
	return si.uptime;
}
EXPORT_FAILS_WITH(-1)

int pelorix_init(void)
try {
	int n = trace_text("pelorix_init nothing todo\n");
	// A negative trace result becomes 0, so the return value is never below zero.
	return n < 0 ? 0 : n;
}
EXPORT_FAILS_WITH(0)

void pelorix_fini(void) {}

// This function and the five after it read and change nothing: get_router_support_ipv6 returns 1,
// the others 0.
pelorix_status get_router_is_plug(void) { return 0; }
pelorix_status get_router_support_ipv6(void) { return 1; }
pelorix_status set_mem_config(void) { return 0; }
pelorix_status tc_handle(void) { return 0; }
pelorix_status tpi_tc_enable(void) { return 0; }
pelorix_status tc_rule_handle(void) { return 0; }
