// The ubus client the request runner speaks through, one face for both: the
// system libubus (bridge/client_system.h) or the built-in client
// (bridge/client_builtin.h), whichever the build links. Each gives
//   lock_client()        held while a request uses its connection, which is
//                        freed under it too;
//   ExchangeGuard        what else the exchange needs held, once locked;
//                        error() is why it could not be (an errno), else 0;
//   connect_client()     a connection without an event loop, or null.
#pragma once

#include "bridge/bridge.h"

#include <chrono>
#include <cstddef>
#include <memory>

using Clock = std::chrono::steady_clock;

struct ContextFree {
	void operator()(ubus_context *ctx) const { ubus_free(ctx); }
};
using UniqueUbus = std::unique_ptr<ubus_context, ContextFree>;

// Charges a message that answers nothing of the request; true ends it.
using StrayCharge = int (*)(ubus_context *, size_t len);

#ifdef PELORIX_UBUS_SYSTEM
#include "bridge/client_system.h"
#else
#include "bridge/client_builtin.h"
#endif
