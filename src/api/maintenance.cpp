// Maintenance: the clock, a delayed reboot, the firmware upgrade request and
// the HTTP download test.
#include "pelorix.h"

#include "common/export_guard.h"

#include "api/daemon_request.h"
#include "common/child.h"
#include "common/sleep.h"
#include "common/trace.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <linux/reboot.h>
#include <pthread.h>
#include <string>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr unsigned reboot_delay_s = 1;
constexpr struct timespec reboot_retry = {2, 0};
constexpr uint64_t ms_per_s = 1000;
constexpr uint64_t us_per_ms = 1000;

const char http_test_file[] = PELORIX_HTTP_TEST_FILE;
// The longest command do_system runs; a download command past it is refused.
constexpr size_t command_limit = 1023;

// Formatted before the handler is installed, written by it with write(2).
char reboot_line[128];
size_t reboot_line_len;
pthread_once_t reboot_line_once = PTHREAD_ONCE_INIT;

void format_reboot_line()
{
	reboot_line_len = trace_format(reboot_line, sizeof reboot_line, TraceKind::info,
				       "sys_reboot", 2194, "sys reboot ......\n");
}

void sys_reboot(int sig)
{
	if (sig != SIGALRM)
		return;
	int saved = errno;
	ssize_t ignored = ::write(STDOUT_FILENO, reboot_line, reboot_line_len);
	(void)ignored;
	::sync();
	::reboot(LINUX_REBOOT_CMD_RESTART);
	sleep_whole(reboot_retry);
	::syscall(SYS_reboot, LINUX_REBOOT_MAGIC1, LINUX_REBOOT_MAGIC2,
		  LINUX_REBOOT_CMD_RESTART, nullptr);
	errno = saved;
}

// The address as one single-quoted shell word: every ' becomes '\''.
std::string shell_quote(const char *text)
{
	std::string out = "'";
	for (const char *p = text; *p; p++) {
		if (*p == '\'')
			out += "'\\''";
		else
			out += *p;
	}
	out += '\'';
	return out;
}

// Runs the download without a shell and waits for it: its shell status,
// child_status_lost when the child could not be started or waited for.
int run_program(char *const argv[])
{
	pid_t pid = start_child(argv[0], argv, -1);
	if (pid < 0) {
		trace(TraceKind::error, "set_http_test_url", 3905, "%s: %s\n", argv[0],
		      std::strerror(errno));
		return child_status_lost;
	}
	int status = shell_status(wait_child(pid));
	if (status == child_exec_failed)
		trace(TraceKind::error, "set_http_test_url", 3905, "%s: could not be run\n", argv[0]);
	return status;
}

bool file_holds_data(const char *path)
{
	struct stat st;
	return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

} // namespace

int32_t sync_time(uint64_t ms)
try {
	// Where time_t has 32 bits a later time would wrap to the past.
	uint64_t seconds = ms / ms_per_s;
	if (seconds > static_cast<uint64_t>(std::numeric_limits<time_t>::max()))
		return 1;
	struct timeval tv = {};
	tv.tv_sec = static_cast<time_t>(seconds);
	tv.tv_usec = static_cast<suseconds_t>(ms % ms_per_s * us_per_ms);
	return ::settimeofday(&tv, nullptr) == 0 ? 0 : 1;
}
EXPORT_FAILS_WITH(1)

uint32_t restart(void)
try {
	pthread_once(&reboot_line_once, format_reboot_line);
	struct sigaction sa = {};
	sa.sa_handler = sys_reboot;
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = SA_RESTART;
	::sigaction(SIGALRM, &sa, nullptr);
	return ::alarm(reboot_delay_s);
}
EXPORT_FAILS_WITH(0)

pelorix_status update_rom_version(const char *url)
try {
	if (!url)
		return PELORIX_FAIL;
	return daemon_send<request::Upgrade>(url, "0");
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

int set_http_test_url(const char *url)
try {
	if (!url)
		return 1;
	char program[] = "wget", opt_output[] = "-O", end_of_options[] = "--";
	std::string output = http_test_file;
	std::string address = url;
	std::string cmd = std::string(program) + " " + opt_output + " " + output + " " +
			  end_of_options + " " + shell_quote(url);
	if (cmd.size() > command_limit) {
		TRACE_ERROR(3901, "address too long: the command would be %zu characters, at most %zu\n",
			    cmd.size(), command_limit);
		return 1;
	}
	// Traced as do_system traces every command it runs; the text is the
	// shell form of exactly what runs.
	trace(TraceKind::debug, "do_system", 33, "cmd : %s\n", cmd.c_str());
	char *const argv[] = {program, opt_output, output.data(), end_of_options,
			      address.data(), nullptr};
	int status = run_program(argv);

	// A downloader that failed may still leave an empty or partial file.
	bool fetched = status == 0 && file_holds_data(http_test_file);
	if (!fetched) {
		::unlink(http_test_file);
		return 1;
	}
	TRACE_INFO(3922, "%s download success.\n", http_test_file);
	do_system("rm -f %s", http_test_file);
	return 0;
}
EXPORT_FAILS_WITH(1)
