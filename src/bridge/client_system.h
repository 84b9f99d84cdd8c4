// The system libubus behind the runner's face (bridge/client.h). It builds
// and parses every message in process-wide buffers, so lookups and invokes
// must not overlap: they take the client lock. Its greeting wait has no
// bound, so the lock comes after the connect; once a frame has begun it
// waits for the rest without one, in the lookup and in the invoke, so a
// watch cuts the socket at the request's deadline.
#pragma once

#include "bridge/socket_watch.h"
#include "bridge/system_ubus.h"
#include "static_lock.h"

#include <csignal>
#include <mutex>

std::unique_lock<StaticMutex> lock_client();

// libubus sends without MSG_NOSIGNAL, so a broker gone mid-request would
// raise SIGPIPE and end the host: the thread holds it blocked while the
// request runs and takes back the one the request raised.
class PipeSignalHeld {
public:
	PipeSignalHeld();
	~PipeSignalHeld();
	PipeSignalHeld(const PipeSignalHeld &) = delete;
	PipeSignalHeld &operator=(const PipeSignalHeld &) = delete;

private:
	sigset_t pipe_, saved_;
	bool was_pending_ = false;
};

class ExchangeGuard {
public:
	ExchangeGuard(ubus_context *ctx, Clock::time_point deadline) : watch_(ctx->sock.fd, deadline) {}
	int error() const { return watch_.error(); }

private:
	SocketWatch watch_;
	PipeSignalHeld pipe_;
};

// The system libubus queues what answers nothing of the request itself.
inline UniqueUbus connect_client(const char *path, Clock::time_point deadline, StrayCharge)
{
	return UniqueUbus(connect_system_ubus(path, deadline));
}
