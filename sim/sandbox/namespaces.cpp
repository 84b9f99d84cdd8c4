/*
 * Moves the process into its own namespaces and then splits it in two. enter_namespaces must run
 * first: unshare puts only later children into the new pid namespace, so the fork in
 * fork_first_process is what creates its pid 1. The child returns at once to carry on, while the
 * parent stays behind as a waiter that relays signals and the exit status.
 */
#include "namespaces.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "common/unique.h"
#include "failure.h"

namespace {

bool write_file(const char *path, const std::string &text)
{
	UniqueFd fd(::open(path, O_WRONLY | O_CLOEXEC));
	if (!fd.valid())
		return false;
	// The kernel takes an id map in a single write, so a short write counts as failure.
	return ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

} // namespace

std::string enter_namespaces()
{
	// Read before unshare, since an unmapped user would afterwards show up as the overflow id.
	uid_t uid = ::getuid();
	gid_t gid = ::getgid();

	if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWPID) != 0) {
		std::string why = failure("unshare(user, network, mount, pid)");
		if (errno == EPERM || errno == ENOSPC)
			why += " (unprivileged user namespaces are disabled or exhausted on this machine)";
		else if (errno == EINVAL)
			why += " (a process with several threads, such as one under an emulator, cannot enter them)";
		return why;
	}
	// setgroups must be denied before an unprivileged gid_map is accepted;
	// kernels without the file predate that rule.
	if (!write_file("/proc/self/setgroups", "deny") && errno != ENOENT)
		return failure("/proc/self/setgroups");
	// Inside id, outside id, count: for uid 1000 the line is "0 1000 1".
	if (!write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n"))
		return failure("/proc/self/uid_map");
	if (!write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
		return failure("/proc/self/gid_map");
	return {};
}

namespace {

pid_t first_pid = -1;

void forward_to_first(int sig)
{
	// Guards against kill(-1), which would signal every process it may reach.
	if (first_pid > 0)
		::kill(first_pid, sig);
}

} // namespace

std::string fork_first_process(int &status)
{
	first_pid = ::fork();
	if (first_pid < 0)
		return failure("fork into the pid namespace");
	// The sandbox's mounts, its /proc above all, are the first process's
	// own: the caller keeps a /proc that shows it.
	if (first_pid == 0)
		return ::unshare(CLONE_NEWNS) == 0 ? std::string() : failure("unshare(mount)");
	for (int sig : {SIGTERM, SIGHUP})
		std::signal(sig, forward_to_first);
	// A terminal sends these to the whole foreground group; the waiter must outlive them to report
	// the status.
	std::signal(SIGINT, SIG_IGN);
	std::signal(SIGQUIT, SIG_IGN);
	int st = 0;
	while (::waitpid(first_pid, &st, 0) < 0 && errno == EINTR) {
	}
	// A child killed by SIGTERM (15) gives 143.
	status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
	return {};
}
