// Shell helpers: a formatted command through system(), one line of a
// command's output through popen().
#include "pelorix.h"

#include "common/trace.h"
#include "common/unique.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t command_size = 1024;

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
		if (size <= 0 || !read_line(pipe.get(), buffer, size))
			TRACE_ERROR(50, "fgets: %s.\n", std::strerror(errno));
		else if (strip)
			for (int32_t i = 0; i < size && buffer[i]; i++)
				if (buffer[i] == '\n')
					buffer[i] = '\0';
	}
	int status = ::pclose(pipe.release());
	return (status >> 8) & 0xff;
}
