/*
 * Formats the trace lines and writes them to stdout or stderr. Most writers build the whole line
 * in a std::string through append and append_v, then hand it to emit, which makes one fwrite and
 * one flush, so prefix, message and ending go out together. trace_format instead fills the
 * caller's buffer and does no output, while trace_text passes straight to vprintf.
 */
#include "common/trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char bridge_unit[] = "Router_ubus";
const char netlink_red[] = "\033[0;32;31m";
const char colour_end[] = "\033[m";

// Each prefix takes a string and then an int, in that order; trace and trace_format pass func and
// num on that assumption, with the compiler's format warning switched off there.
const char *prefix_of(TraceKind kind)
{
	switch (kind) {
	case TraceKind::error:
		return "[ ERROR ][ %s:%d ] ";
	case TraceKind::debug:
		return "[ DEBUG ][ %s:%d ] ";
	case TraceKind::info:
		break;
	}
	return "\033[1;36m[ INFO ] \033[m[ %s:%d ] ";
}

FILE *stream_of(TraceKind kind)
{
	return kind == TraceKind::error ? stderr : stdout;
}

void append_v(std::string &out, const char *format, va_list ap)
	__attribute__((format(printf, 2, 0)));
void append_v(std::string &out, const char *format, va_list ap)
{
	char small[256];
	va_list copy;
	// The first pass uses up its argument list, so it works on a copy and leaves ap for the second
	// pass a long text needs.
	va_copy(copy, ap);
	int n = std::vsnprintf(small, sizeof(small), format, copy);
	va_end(copy);
	if (n < 0)
		return;
	if (static_cast<size_t>(n) < sizeof(small)) {
		out.append(small, n);
		return;
	}
	size_t at = out.size();
	// vsnprintf also writes a NUL, so the string gets one character too many and loses it again
	// below. A text of 255 characters still fits small; one of 256 comes here.
	out.resize(at + n + 1);
	std::vsnprintf(out.data() + at, n + 1, format, ap);
	out.resize(at + n);
}

void append(std::string &out, const char *format, ...)
	__attribute__((format(printf, 2, 3)));
void append(std::string &out, const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	append_v(out, format, ap);
	va_end(ap);
}

void emit(FILE *stream, const std::string &line)
{
	std::fwrite(line.data(), 1, line.size(), stream);
	std::fflush(stream);
}

} // namespace

void trace(TraceKind kind, const char *func, int num, const char *format, ...)
{
	std::string line;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
	append(line, prefix_of(kind), func, num);
#pragma GCC diagnostic pop
	va_list ap;
	va_start(ap, format);
	append_v(line, format, ap);
	va_end(ap);
	emit(stream_of(kind), line);
}

size_t trace_format(char *buf, size_t size, TraceKind kind, const char *func,
		    int num, const char *format, ...)
{
	if (!buf || size == 0)
		return 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
	int n = std::snprintf(buf, size, prefix_of(kind), func, num);
#pragma GCC diagnostic pop
	// snprintf returns the length it wanted, not what it stored: a 24-character prefix in a
	// 16-byte buffer gives 24, and 15 is returned.
	size_t used = n < 0 ? 0 : static_cast<size_t>(n);
	if (used >= size)
		return size - 1;
	va_list ap;
	va_start(ap, format);
	n = std::vsnprintf(buf + used, size - used, format, ap);
	va_end(ap);
	if (n > 0)
		used += static_cast<size_t>(n);
	return used < size ? used : size - 1;
}

void trace_bridge(int num, const char *func)
{
	std::string line;
	append(line, "%s(%d)-<%s>\n", bridge_unit, num, func);
	emit(stdout, line);
}

int trace_text(const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	int n = std::vprintf(format, ap);
	va_end(ap);
	return n;
}

void trace_errno(const char *what)
{
	std::string line;
	// errno is read while the arguments are evaluated, before formatting or output can change it.
	append(line, "%s: %s\n", what, std::strerror(errno));
	emit(stderr, line);
}

void trace_netlink(const char *file, int num, const char *func, const char *format, ...)
{
	std::string line;
	append(line, "%s%s, %d, %s ", netlink_red, file, num, func);
	va_list ap;
	va_start(ap, format);
	append_v(line, format, ap);
	va_end(ap);
	append(line, "\n%s", colour_end);
	emit(stderr, line);
}
