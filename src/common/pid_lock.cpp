// The single-instance lock of the host process.
#include "pelorix.h"

#include "common/export_guard.h"

#include "common/trace.h"
#include "common/unique.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t pid_path_size = 256;

const char *base_name(const char *path)
{
	const char *slash = std::strrchr(path, '/');
	return slash ? slash + 1 : path;
}

} // namespace

int already_running(const char *name)
try {
	char path[pid_path_size];
	std::snprintf(path, sizeof(path), "/var/run/%s.pid", base_name(name ? name : ""));

	UniqueFd fd(::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644));
	if (!fd.valid()) {
		trace_errno("open()");
		std::exit(1);
	}
	struct flock lock = {};
	lock.l_type = F_WRLCK;
	lock.l_whence = SEEK_SET;
	if (::fcntl(fd.get(), F_SETLK, &lock) < 0) {
		if (errno == EAGAIN || errno == EACCES)
			return 1;
		trace_errno("lockfile()");
		std::exit(1);
	}
	if (::ftruncate(fd.get(), 0) == 0) {
		char pid[24];
		int n = std::snprintf(pid, sizeof(pid), "%ld", static_cast<long>(::getpid()));
		ssize_t written = ::write(fd.get(), pid, n + 1);
		(void)written; // the lock is what counts, the text is informative
	}
	// Kept open for the life of the process: closing any descriptor of the
	// file would drop the lock.
	fd.release();
	return 0;
}
EXPORT_FAILS_WITH(1)
