// Shell helpers and the single-instance lock of the host process.
#include "pelorix.h"

#include "common/trace.h"
#include "common/unique.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t command_size = 1024;
constexpr size_t pid_path_size = 256;

const char *base_name(const char *path)
{
	const char *slash = std::strrchr(path, '/');
	return slash ? slash + 1 : path;
}

} // namespace

int do_system(const char *format, ...)
{
	char cmd[command_size] = {};
	if (format) {
		va_list ap;
		va_start(ap, format);
		std::vsnprintf(cmd, sizeof(cmd), format, ap);
		va_end(ap);
	}
	TRACE_DEBUG(33, "cmd : %s\n", cmd);
	return std::system(cmd);
}

int shell_popen(const char *command, char *buffer, int32_t size, uint32_t strip)
{
	UniquePipe pipe(command ? ::popen(command, "r") : nullptr);
	if (!pipe) {
		TRACE_ERROR(44, "popen: %s.\n", std::strerror(command ? errno : EINVAL));
		return 1;
	}
	if (buffer) {
		if (size <= 0 || !std::fgets(buffer, size, pipe.get()))
			TRACE_ERROR(50, "fgets: %s.\n", std::strerror(errno));
		else if (strip)
			for (int32_t i = 0; i < size && buffer[i]; i++)
				if (buffer[i] == '\n')
					buffer[i] = '\0';
	}
	int status = ::pclose(pipe.release());
	return (status >> 8) & 0xff;
}

int already_running(const char *name)
{
	char path[pid_path_size];
	std::snprintf(path, sizeof(path), "/var/run/%s.pid", base_name(name ? name : ""));

	UniqueFd fd(::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644));
	if (!fd.valid()) {
		std::perror("open()");
		std::exit(1);
	}
	struct flock lock = {};
	lock.l_type = F_WRLCK;
	lock.l_whence = SEEK_SET;
	if (::fcntl(fd.get(), F_SETLK, &lock) < 0) {
		if (errno == EAGAIN || errno == EACCES)
			return 1;
		std::perror("lockfile()");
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
