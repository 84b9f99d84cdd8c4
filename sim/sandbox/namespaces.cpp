#include "namespaces.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <unistd.h>

#include "common/unique.h"
#include "failure.h"

namespace {

bool write_file(const char *path, const std::string &text)
{
	UniqueFd fd(::open(path, O_WRONLY | O_CLOEXEC));
	if (!fd.valid())
		return false;
	return ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

} // namespace

std::string enter_namespaces()
{
	uid_t uid = ::getuid();
	gid_t gid = ::getgid();

	if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0) {
		std::string why = failure("unshare(user, network, mount)");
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
	if (!write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n"))
		return failure("/proc/self/uid_map");
	if (!write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
		return failure("/proc/self/gid_map");
	return {};
}
