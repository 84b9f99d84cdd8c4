// The library's fixed-form lines and plain texts on the host's standard
// streams go out here; log_msg (common/log.cpp) writes its own lines, to
// the log file or, without one, to standard output. The fixed-form lines
// name the reporting function and a fixed number that identifies the place:
//
//	TRACE_ERROR(44, "popen: %s.\n", strerror(errno));
//		stderr: "[ ERROR ][ shell_popen:44 ] popen: ...\n"
//	TRACE_DEBUG(33, "cmd : %s\n", cmd);
//		stdout: "[ DEBUG ][ do_system:33 ] cmd : ...\n"
//	TRACE_INFO(3922, "done.\n");
//		stdout: "\e[1;36m[ INFO ] \e[m[ set_http_test_url:3922 ] done.\n"
//	trace_bridge(1391, "start_ubus_cmd");
//		stdout: "Router_ubus(1391)-<start_ubus_cmd>\n"
//	TRACE_NETLINK(60, "The handle calloc failed");
//		stderr: "\e[0;32;31m<source file>, 60, nl_alloc_handle The handle calloc failed\n\e[m"
//
// The macros take the name from __func__; inside a lambda or helper pass the
// exported function's name to trace() instead. The numbers are fixed once:
// a line the host sees must not change when the source around it does.
// Nothing is appended to trace() and trace_text() messages: the message
// carries its own line end, or none where the line has none.
#pragma once

#include <cstddef>

enum class TraceKind { error, debug, info };

// One whole line, written with a single call and flushed.
void trace(TraceKind kind, const char *func, int num, const char *format, ...)
	__attribute__((format(printf, 4, 5)));

// The same line formatted into buf (cut to size - 1), for callers that must
// write it later with async-signal-safe calls. Returns the length stored.
size_t trace_format(char *buf, size_t size, TraceKind kind, const char *func,
		    int num, const char *format, ...)
	__attribute__((format(printf, 6, 7)));

// "%s(%d)-<%s>\n" with the bridge's unit name, the number and func.
void trace_bridge(int num, const char *func);

// Plain text on standard output, through stdio and not flushed, as printf
// has it; the count printf returns.
int trace_text(const char *format, ...) __attribute__((format(printf, 1, 2)));

// "<what>: <strerror(errno)>\n" on standard error, as perror has it.
void trace_errno(const char *what);

// The netlink handle's red error line: file, number, func, the message and
// the line end.
void trace_netlink(const char *file, int num, const char *func, const char *format, ...)
	__attribute__((format(printf, 4, 5)));

#define TRACE_ERROR(num, ...) trace(TraceKind::error, __func__, num, __VA_ARGS__)
#define TRACE_DEBUG(num, ...) trace(TraceKind::debug, __func__, num, __VA_ARGS__)
#define TRACE_INFO(num, ...) trace(TraceKind::info, __func__, num, __VA_ARGS__)
#define TRACE_NETLINK(num, ...) trace_netlink(__FILE__, num, __func__, __VA_ARGS__)
