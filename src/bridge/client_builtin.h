// The built-in client behind the runner's face (bridge/client.h). It keeps
// everything in the context and bounds every wait itself, so one connection
// per request needs no lock and no watch; it sends with MSG_NOSIGNAL.
#pragma once

struct NoLock {};
inline NoLock lock_client()
{
	return {};
}

struct ExchangeGuard {
	ExchangeGuard(ubus_context *, Clock::time_point) {}
	int error() const { return 0; }
};

// Every message that answers nothing of ours goes to stray, so a flood of
// any type ends the request instead of running on or piling up.
inline UniqueUbus connect_client(const char *path, Clock::time_point, StrayCharge stray)
{
	UniqueUbus ctx(ubus_connect_within(path, PELORIX_UBUS_TIMEOUT_MS));
	if (ctx)
		ctx->stray_cb = stray;
	return ctx;
}
