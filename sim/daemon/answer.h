// Sends an answer now, later, or never, as the fault in force says.
#pragma once

#include <functional>

#include "faults.h"
#include "ubus.h"

// Answers req with reply (may be null: no data), bent by fault (may be
// null). The result is the handler's status; a deferred request ignores it.
int answer(ubus_context *ctx, ubus_request_data *req, blob_attr *reply, const Fault *fault);

// Holds req and, after ms milliseconds on the event loop, runs finish,
// which may send data and returns the final status.
using Finish = std::function<int(ubus_context *, ubus_request_data *)>;
void answer_later(ubus_context *ctx, ubus_request_data *req, int ms, Finish finish);

// Forgets every held request (those never to be answered included).
void drop_pending_answers();
