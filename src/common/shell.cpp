// Shell helpers: a formatted command run as system() runs it, one line of a
// command's output as popen() gives it, both through children of our own so
// the statuses hold whatever the host does with SIGCHLD.
#include "pelorix.h"

#include "common/export_guard.h"

#include "common/child.h"
#include "common/trace.h"
#include "common/unique.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr size_t command_size = 1024;
const char shell_path[] = "/bin/sh";

// "sh -c command", its output on out_fd (-1: the host's).
pid_t start_shell(const char *command, int out_fd)
{
	char sh[] = "sh", dash_c[] = "-c";
	char *const argv[] = {sh, dash_c, const_cast<char *>(command), nullptr};
	return start_child(shell_path, argv, out_fd);
}

// One line of the command's output as fgets reads it, taken a character at
// a time from the stream's buffer so a signal that interrupts the pipe's
// read loses nothing and the read resumes. False when nothing was read.
bool read_line(FILE *f, char *buffer, int32_t size)
{
	int32_t n = 0;
	while (n < size - 1) {
		int c = std::getc(f);
		if (c == EOF && std::ferror(f) && errno == EINTR) {
			std::clearerr(f);
			continue;
		}
		if (c == EOF)
			break;
		buffer[n++] = char(c);
		if (c == '\n')
			break;
	}
	if (n == 0 && size > 1)
		return false;
	buffer[n] = '\0';
	return true;
}

// The command's output as a stream, as popen gives it; null with errno set.
FILE *start_reading(const char *command, pid_t *pid)
{
	int ends[2];
	if (!command) {
		errno = EINVAL;
		return nullptr;
	}
	if (::pipe2(ends, O_CLOEXEC) != 0)
		return nullptr;
	*pid = start_shell(command, ends[1]);
	int err = errno;
	::close(ends[1]);
	FILE *f = *pid < 0 ? nullptr : ::fdopen(ends[0], "r");
	if (!f) {
		err = *pid < 0 ? err : errno;
		::close(ends[0]);
		if (*pid >= 0)
			wait_child(*pid);
		errno = err;
	}
	return f;
}

} // namespace

int do_system(const char *format, ...)
try {
	char cmd[command_size] = {};
	if (format) {
		va_list ap;
		va_start(ap, format);
		std::vsnprintf(cmd, sizeof(cmd), format, ap);
		va_end(ap);
	}
	TRACE_DEBUG(33, "cmd : %s\n", cmd);
	pid_t pid = start_shell(cmd, -1);
	return pid < 0 ? -1 : wait_child(pid);
}
EXPORT_FAILS_WITH(-1)

int shell_popen(const char *command, char *buffer, int32_t size, uint32_t strip)
try {
	pid_t pid = -1;
	UniqueFile out(start_reading(command, &pid));
	if (!out) {
		TRACE_ERROR(44, "popen: %s.\n", std::strerror(errno));
		return 1;
	}
	if (buffer) {
		if (size <= 0 || !read_line(out.get(), buffer, size))
			TRACE_ERROR(50, "fgets: %s.\n", std::strerror(errno));
		else if (strip)
			for (int32_t i = 0; i < size && buffer[i]; i++)
				if (buffer[i] == '\n')
					buffer[i] = '\0';
	}
	out.reset();
	int status = shell_status(wait_child(pid));
	// A status that could not be had is a failure, never a success.
	return status == child_status_lost ? 1 : status;
}
EXPORT_FAILS_WITH(1)
