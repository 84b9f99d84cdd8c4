// A connection of the system libubus without its event loop. Its
// ubus_connect starts libubox's uloop for the whole process: handlers for
// SIGINT, SIGTERM and SIGCHLD without SA_RESTART, SIGPIPE ignored, an epoll
// descriptor and a waker pipe, all left behind when the library is unloaded.
// Synchronous requests poll their own socket and need none of it.
#pragma once

#include <chrono>

struct ubus_context;

// A context set up as ubus_connect sets one up, minus the loop, and
// connected to path (null: the default socket). A greeting cut by a signal
// is tried again until the deadline. Null when it cannot connect; freed with
// ubus_free.
ubus_context *connect_system_ubus(const char *path, std::chrono::steady_clock::time_point deadline);
