// Each command runs as the child of a middle process cloned without an exit
// signal: the kernel keeps the middle process until our __WALL wait reaps
// it, and it does not wake the host's SIGCHLD handler. An exec would turn
// its exit signal back into SIGCHLD, so the command runs one level down.
#include "common/child.h"
#include "common/kernel_sigaction.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// The file exec is to run: program itself when it holds a '/', else the
// first executable of that name in PATH. Looked up before the clone, since
// the child may only make async-signal-safe calls.
std::string resolve(const char *program)
{
	if (std::strchr(program, '/'))
		return program;
	const char *path = std::getenv("PATH");
	std::string dirs = path && *path ? path : "/bin:/usr/bin";
	for (size_t start = 0; start <= dirs.size();) {
		size_t end = dirs.find(':', start);
		if (end == std::string::npos)
			end = dirs.size();
		std::string dir = dirs.substr(start, end - start);
		std::string file = (dir.empty() ? "." : dir) + "/" + program;
		if (::access(file.c_str(), X_OK) == 0)
			return file;
		start = end + 1;
	}
	return {};
}

// The child sets signals with the kernel's own sigaction, without the C
// library: a forked child of a threaded host may only make plain system
// calls, and wrappers that a sanitizer or the host interposes are not that.
constexpr int kernel_first_rt = 32;
// Where descriptors are closed one by one (kernels before close_range).
constexpr uint64_t closed_fds_max = 65536;

// What the host caught goes back to the default before the mask opens, so
// none of its handlers runs in the child; SIGCHLD too, so a shell can wait
// for its own children. The C library's own signals, below first_rt, keep
// their handlers: nothing sends them to the new process.
void default_signals(int first_rt)
{
	for (int sig = 1; sig <= kernel_signals; sig++) {
		if (sig == SIGKILL || sig == SIGSTOP || (sig >= kernel_first_rt && sig < first_rt))
			continue;
		KernelSigaction sa = {};
		if (::syscall(SYS_rt_sigaction, sig, nullptr, &sa, sizeof(KernelSigset)) != 0)
			continue;
		if (sig != SIGCHLD && (sa.handler == SIG_DFL || sa.handler == SIG_IGN))
			continue;
		KernelSigaction dfl = {};
		dfl.handler = SIG_DFL;
		::syscall(SYS_rt_sigaction, sig, &dfl, nullptr, sizeof(KernelSigset));
	}
}

[[noreturn]] void leave(int status)
{
	for (;;)
		::syscall(SYS_exit_group, status);
}

long fork_plain()
{
	return ::syscall(SYS_clone, long(SIGCHLD), nullptr, nullptr, nullptr, nullptr);
}

// The middle process holds none of the host's descriptors while the command
// runs, so a connection or pipe the host closes meanwhile really closes.
void close_host_descriptors()
{
#ifdef SYS_close_range
	if (::syscall(SYS_close_range, STDERR_FILENO + 1, ~0u, 0) == 0)
		return;
#endif
	struct { uint64_t cur, max; } limit = {};
	::syscall(SYS_prlimit64, 0, RLIMIT_NOFILE, nullptr, &limit);
	uint64_t last = limit.cur < closed_fds_max ? limit.cur : closed_fds_max;
	for (uint64_t fd = STDERR_FILENO + 1; fd < last; fd++)
		::syscall(SYS_close, long(fd));
}

// Ends the middle process as the command ended: with its exit status, or
// by its signal (without a core file of this copy of the host).
[[noreturn]] void pass_on(int status)
{
	if (WIFEXITED(status))
		leave(WEXITSTATUS(status));
	int sig = WTERMSIG(status);
	struct { uint64_t cur, max; } no_core = {};
	::syscall(SYS_prlimit64, 0, RLIMIT_CORE, &no_core, nullptr);
	KernelSigaction dfl = {};
	dfl.handler = SIG_DFL;
	::syscall(SYS_rt_sigaction, sig, &dfl, nullptr, sizeof(KernelSigset));
	KernelSigset only = kernel_sigset_of(sig);
	::syscall(SYS_rt_sigprocmask, SIG_UNBLOCK, &only, nullptr, sizeof(only));
	::syscall(SYS_kill, ::syscall(SYS_getpid), sig);
	leave(128 + sig);
}

// The middle process: a copy of the host that runs the command as its own
// child, waits for it with SIGCHLD at its default and passes its end on.
// Being no exec'd program, it keeps the exit signal of none it was cloned
// with, so only our wait reaps it.
[[noreturn]] void run_middle(const char *file, char *const argv[], int out_fd,
			     const sigset_t &mask, int first_rt)
{
	default_signals(first_rt);
	if (out_fd == STDOUT_FILENO)
		::syscall(SYS_fcntl, out_fd, F_SETFD, 0);
	else if (out_fd >= 0 && ::syscall(SYS_dup3, out_fd, STDOUT_FILENO, 0) < 0)
		leave(child_exec_failed);
	long pid = fork_plain();
	if (pid == 0) {
		::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &mask, nullptr, sizeof(KernelSigset));
		::syscall(SYS_execve, file, argv, environ);
		leave(child_exec_failed);
	}
	if (pid < 0)
		leave(child_exec_failed);
	close_host_descriptors();
	int status = 0;
	while (::syscall(SYS_wait4, pid, &status, 0, nullptr) < 0)
		if (errno != EINTR)
			leave(child_exec_failed);
	pass_on(status);
}

} // namespace

pid_t start_child(const char *program, char *const argv[], int out_fd)
{
	std::string file = resolve(program);
	if (file.empty()) {
		errno = ENOENT;
		return -1;
	}
	int first_rt = SIGRTMIN;
	sigset_t all, saved;
	sigfillset(&all);
	pthread_sigmask(SIG_BLOCK, &all, &saved);
	// A fork whose exit signal is none: the low byte of the flags is 0.
	// Emulators that refuse any exit signal but SIGCHLD get a plain fork,
	// whose status the host's disposition may take: then it reads as lost.
	long pid = ::syscall(SYS_clone, 0L, nullptr, nullptr, nullptr, nullptr);
	if (pid < 0 && errno == EINVAL)
		pid = fork_plain();
	if (pid == 0)
		run_middle(file.c_str(), argv, out_fd, saved, first_rt);
	int err = errno;
	pthread_sigmask(SIG_SETMASK, &saved, nullptr);
	errno = err;
	return pid_t(pid);
}

int wait_child(pid_t pid)
{
	int status;
	pid_t done;
	while ((done = ::waitpid(pid, &status, __WALL)) < 0 && errno == EINTR)
		;
	return done == pid ? status : child_status_lost;
}

int shell_status(int wait_status)
{
	if (wait_status == child_status_lost)
		return child_status_lost;
	return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}
