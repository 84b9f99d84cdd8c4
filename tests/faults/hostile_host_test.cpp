// Odd but legal hosts: a full disk under the log file, a read-only pid-file
// folder, no descriptor left, and 32 threads mixing getters and setters
// while the broker and the daemon restart. Each ends the way the header
// says; none crashes, and no call returns another call's data or a success
// with a partial record. The file-system cases run in a child with a mount
// namespace of its own.
#include "pelorix.h"

#include "faults/serial.h"
#include "faults/services.h"
#include "support/capture.h"
#include "support/sim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using faults::fixture_sn;

const char samba_user[] = "share";

void private_mounts()
{
	if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
		::_exit(3);
}

// A child's check: its message on standard error and exit status 1.
void check(bool ok, const char *what)
{
	if (!ok) {
		std::fprintf(stderr, "failed: %s\n", what);
		::_exit(1);
	}
}

[[noreturn]] void log_on_a_full_disk()
{
	private_mounts();
	check(::mount("tmpfs", "/var", "tmpfs", 0, "size=16k") == 0, "mount");
	sim::Output o = sim::capture([] {
		log_init("full", 3);
		const std::string line(99, 'l');
		for (int i = 0; i < 2000; i++)
			log_msg(0, "%s\n", line.c_str());
	});
	struct stat st;
	check(::stat("/var/log_file_full", &st) == 0, "the file is there");
	check(st.st_size > 0 && st.st_size <= 16 * 1024, "the file holds what fitted");
	check(o.out.size() == std::string("log file path : /var/log_file_full \n").size() + 2000 * 100,
	      "every line on standard output");
	check(log_close() == 0, "closed");
	::_exit(0);
}

// 16 KiB of /var for the log file; 2000 lines of 100 bytes go to it. Once it
// is full the file keeps what it holds, every line still reaches standard
// output, and the size check after 1000 lines finds nothing to truncate.
TEST(HostileHost, LogFileOnAFullDisk)
{
	EXPECT_EXIT(log_on_a_full_disk(), ::testing::ExitedWithCode(0), "");
}

[[noreturn]] void pid_file_read_only()
{
	private_mounts();
	check(::mount("/var/run", "/var/run", nullptr, MS_BIND, nullptr) == 0 &&
		      ::mount(nullptr, "/var/run", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0,
	      "read-only /var/run");
	already_running("svc");
	::_exit(0);
}

// The documented end: the process ends with status 1 and "open()".
TEST(HostileHost, ReadOnlyPidFileFolder)
{
	EXPECT_EXIT(pid_file_read_only(), ::testing::ExitedWithCode(1), "open\\(\\): Read-only file system");
}

using Restarts = faults::ServicesUp;

[[noreturn]] void no_descriptor_left()
{
	int lowest = ::dup(0);
	::close(lowest);
	rlimit saved;
	::getrlimit(RLIMIT_NOFILE, &saved);
	rlimit none = {rlim_t(lowest), saved.rlim_max};
	char sn[32], line[16];
	uint8_t macs[PELORIX_BLACKLIST_MAX * PELORIX_MAC_LEN];
	uint16_t count = 0;
	pelorix_status sn_status = PELORIX_OK, list_status = PELORIX_OK, set_status = PELORIX_OK;
	int popen_status = 0, system_status = 0, log_status = 0;
	sim::Output o = sim::capture([&] {
		check(::setrlimit(RLIMIT_NOFILE, &none) == 0, "limit");
		sn_status = get_router_sn(sn);
		list_status = get_dev_black_list(macs, &count);
		set_status = set_ssid_switch(1, 1);
		popen_status = shell_popen("echo hi", line, sizeof line, 1);
		system_status = do_system("true");
		log_status = log_init("nofile", 3);
		::setrlimit(RLIMIT_NOFILE, &saved);
	});
	// The blacklist getter reports 0 with an empty list whatever the request did.
	check(sn_status == PELORIX_FAIL && list_status == PELORIX_OK && count == 0 && set_status == PELORIX_FAIL,
	      "daemon requests fail");
	check(o.out.find("Router_ubus(1357)-<deal_obj_message>") != std::string::npos, "connect trace");
	check(popen_status == 1 && o.err.find("[ ERROR ][ shell_popen:44 ] popen: ") != std::string::npos,
	      "shell_popen fails to start");
	// The shell starts, but cannot open its own libraries: 127, as a shell has it.
	check(system_status == 127 << 8, "do_system's command cannot run");
	check(log_status == -1, "log_init fails");
	check(get_router_sn(sn) == PELORIX_OK && std::string(sn) == fixture_sn, "works again");
	::_exit(0);
}

// Not one descriptor left: every family that needs one fails with its
// failure value and its trace, and works again once descriptors are back.
TEST_F(Restarts, NoDescriptorLeft)
{
	EXPECT_EXIT(no_descriptor_left(), ::testing::ExitedWithCode(0), "");
}

constexpr int threads = 32;
constexpr int rounds = 40;
constexpr int restarts = 4;

// Each thread reads the serial number, the samba user and the blacklist and
// switches a network on, round after round; meanwhile the broker and the
// daemon are killed and started again. A call either succeeds with the
// whole, right answer or fails with its buffer untouched.
TEST_F(Restarts, ThirtyTwoThreadsMixingCallsThroughRestarts)
{
	std::atomic<int> wrong{0}, succeeded{0}, emptied{0}, failed{0};
	std::atomic<bool> done{false};
	auto start = std::chrono::steady_clock::now();
	// Joined on the way out too, so a restart that fails reaches the report.
	std::vector<faults::JoinedThread> pool;
	sim::Output o = sim::capture([&] {
		for (int t = 0; t < threads; t++)
			pool.emplace_back([&] {
				for (int r = 0; r < rounds; r++) {
					char sn[32], user[16];
					std::memset(sn, '#', sizeof sn);
					std::memset(user, '#', sizeof user);
					sn[sizeof sn - 1] = user[sizeof user - 1] = '\0';
					uint8_t macs[PELORIX_BLACKLIST_MAX * PELORIX_MAC_LEN];
					uint16_t count = 0xffff;
					// A daemon gone after the request was sent leaves the
					// reply empty, as a time-out does: 0 with nothing in it.
					auto tally = [&](pelorix_status s, bool right, bool empty, bool untouched) {
						(s == PELORIX_OK ? right ? succeeded : emptied : failed)++;
						if (s == PELORIX_OK ? !right && !empty : (s != PELORIX_FAIL || !untouched))
							wrong++;
					};
					pelorix_status s = get_router_sn(sn);
					tally(s, std::string(sn) == fixture_sn, sn[0] == '\0', sn[0] == '#');
					s = get_samba_user(user);
					tally(s, std::string(user) == samba_user, user[0] == '\0', user[0] == '#');
					s = get_dev_black_list(macs, &count);
					tally(s, count > 0 && count <= PELORIX_BLACKLIST_MAX, count == 0, count == 0xffff);
					s = set_ssid_switch(1, 1);
					tally(s, true, false, true);
				}
			});
		for (int i = 0; i < restarts; i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(60));
			daemon_->kill();
			broker_->kill();
			broker_.emplace(faults::Service::broker());
			daemon_.emplace(faults::Service::daemon());
		}
		for (faults::JoinedThread &t : pool)
			t.join();
		done = true;
	});
	auto took = std::chrono::steady_clock::now() - start;
	EXPECT_EQ(wrong, 0);
	EXPECT_EQ(succeeded + emptied + failed, threads * rounds * 4);
	// Every set the daemons received was whole.
	for (const sim::Request &r : sim::requests("dralod.wifi.1.ap.1", "set"))
		EXPECT_EQ(r.fields, (std::vector<sim::Field>{{"ssidindex", "INT32", "1"}, {"enable", "STRING", "yes"}}));
	std::printf("%d threads, %d calls: %d answered, %d empty, %d failed, %lld ms, %d restarts\n",
		    threads, int(succeeded + emptied + failed), int(succeeded), int(emptied), int(failed),
		    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
		    restarts);
}

} // namespace
