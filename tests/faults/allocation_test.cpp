// Allocations failing under each family's entry point: every allocation the
// library makes on the calling thread from the n-th on fails (malloc, calloc,
// realloc and so operator new), for every n up to what the call needs; the C
// library's own and the fake kernel's go on. The call must end
// with its success or its documented failure, never unwind an exception
// into the host, and work again once memory is back.
#include "pelorix.h"

#include "support/capture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>

#ifdef __GLIBC__
// glibc's own entry points: its dlsym may allocate, and would come back here.
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
#endif

namespace {

#ifdef __GLIBC__
void *real_malloc(size_t n)
{
	return __libc_malloc(n);
}

void *real_calloc(size_t n, size_t size)
{
	return __libc_calloc(n, size);
}

void *real_realloc(void *p, size_t n)
{
	return __libc_realloc(p, n);
}
#else
// musl names none of its own, and its dlsym allocates nothing.
template <typename Fn>
Fn next(const char *name)
{
	return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

void *real_malloc(size_t n)
{
	static auto fn = next<void *(*)(size_t)>("malloc");
	return fn(n);
}

void *real_calloc(size_t n, size_t size)
{
	static auto fn = next<void *(*)(size_t, size_t)>("calloc");
	return fn(n, size);
}

void *real_realloc(void *p, size_t n)
{
	static auto fn = next<void *(*)(void *, size_t)>("realloc");
	return fn(p, n);
}
#endif

// -1: allocations succeed; n: the library's next n succeed, then all fail.
thread_local long allocations_left = -1;
thread_local long allocations_made;
uintptr_t library_start, library_end;

int find_library(dl_phdr_info *info, size_t, void *)
{
	if (!std::strstr(info->dlpi_name, "libpelorix.so"))
		return 0;
	for (int i = 0; i < info->dlpi_phnum; i++) {
		const ElfW(Phdr) &ph = info->dlpi_phdr[i];
		if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X))
			continue;
		library_start = info->dlpi_addr + ph.p_vaddr;
		library_end = library_start + ph.p_memsz;
	}
	return 1;
}

bool may_allocate(void *caller)
{
	auto at = reinterpret_cast<uintptr_t>(caller);
	if (allocations_left < 0 || at < library_start || at >= library_end)
		return true;
	if (allocations_left == 0) {
		errno = ENOMEM;
		return false;
	}
	allocations_left--;
	allocations_made++;
	return true;
}

} // namespace

extern "C" void *malloc(size_t n)
{
	return may_allocate(__builtin_return_address(0)) ? real_malloc(n) : nullptr;
}

extern "C" void *calloc(size_t n, size_t size)
{
	return may_allocate(__builtin_return_address(0)) ? real_calloc(n, size) : nullptr;
}

extern "C" void *realloc(void *p, size_t n)
{
	return may_allocate(__builtin_return_address(0)) ? real_realloc(p, n) : nullptr;
}

namespace {

struct EntryPoint {
	const char *family;
	std::function<long()> call;
	std::set<long> results; // success, then the failure
};

const uint8_t device[PELORIX_MAC_LEN] = {0x5e, 0x11, 0xa0, 0x3b, 0x7c, 0x01};

std::vector<EntryPoint> entry_points()
{
	static char text[256];
	static LanConfig lan;
	static DevCfgRecord devices[PELORIX_DEVS_MAX];
	static uint8_t macs[PELORIX_BLACKLIST_MAX * PELORIX_MAC_LEN];
	static AdjWifiDev adj[PELORIX_ADJ_WIFI_MAX];
	static uint16_t count;
	static uint8_t on;
	return {
		{"identity", [] { return long(get_router_sn(text)); }, {PELORIX_OK, PELORIX_FAIL}},
		{"LAN and WAN", [] { return long(get_lan_cfg(&lan)); }, {PELORIX_OK, PELORIX_FAIL}},
		{"Wi-Fi", [] { return long(get_ssid_switch(1, &on)); }, {PELORIX_OK, PELORIX_FAIL}},
		{"Wi-Fi setter", [] { return long(set_ssid_switch(1, 1)); }, {PELORIX_OK, PELORIX_FAIL}},
		{"devices", [] { return long(get_devs_cfg(devices, &count)); }, {PELORIX_OK, PELORIX_FAIL}},
		{"access control", [] { return long(get_dev_black_list(macs, &count)); },
		 {PELORIX_OK, PELORIX_FAIL}},
		{"bandwidth", [] { return long(get_dev_us_max_bw(device)); }, {0, 20480, 1024}},
		{"services", [] { return long(get_samba_user(text)); }, {PELORIX_OK, PELORIX_FAIL}},
		{"maintenance", [] { return long(update_rom_version("http://fw.example/rom.bin")); },
		 {PELORIX_OK, PELORIX_FAIL}},
		{"download test", [] { return long(set_http_test_url("http://127.0.0.1:1/none")); }, {1}},
		{"neighbours", [] { return long(get_adj_wifi_devs(adj, &count)); }, {0, 1}},
		{"logger", [] { return long(log_msg(0, "%s\n", "line")); }, {0}},
		{"shell", [] { return long(shell_popen("echo hi", text, sizeof text, 1)); }, {0, 1}},
		{"GB2312", [] {
			 utf8_2_gb2312("\xe5\x92\x96", 3, text);
			 return 0L;
		 }, {0}},
		{"MAC filter", [] { return long(macfilter_enable(1)); }, {0, -1}},
	};
}

// On a thread of its own, which has no spares yet: the call allocates all
// it needs.
long call_failing_from(const EntryPoint &e, long n, long *made)
{
	long result = 0;
	sim::capture([&] {
		std::thread([&] {
			allocations_made = 0;
			allocations_left = n;
			result = e.call();
			allocations_left = -1;
			*made = allocations_made;
		}).join();
	});
	return result;
}

TEST(Allocation, EveryFamilyFailsCleanlyWhenMemoryRunsOut)
{
	dl_iterate_phdr(find_library, nullptr);
	ASSERT_LT(library_start, library_end);
	for (const EntryPoint &e : entry_points()) {
		SCOPED_TRACE(e.family);
		long needed = 0;
		long with_memory = call_failing_from(e, LONG_MAX, &needed);
		ASSERT_TRUE(e.results.count(with_memory)) << with_memory;
		for (long n = 0; n <= needed; n++) {
			SCOPED_TRACE("allocations failing from the " + std::to_string(n) + "th on");
			long made = 0;
			long result = call_failing_from(e, n, &made);
			EXPECT_TRUE(e.results.count(result)) << result;
		}
		long again = 0;
		EXPECT_EQ(call_failing_from(e, LONG_MAX, &again), with_memory);
	}
}

} // namespace
