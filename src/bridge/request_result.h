// Why a daemon request did not complete. The reason stays inside the
// library up to the export, which reduces it to the host's status.
#pragma once

#include "pelorix.h"

extern "C" {
#include <libubus.h>
}

#include <cstddef>
#include <cstdint>

enum class RequestFailure : uint8_t {
	none,
	bad_request,  // no request record, object or method
	connect,      // no broker connection: the connect or its greeting failed
	no_watch,     // the system libubus's watch thread could not start: nothing would bound it
	lookup,       // no id for the object: unknown to the broker, or the lookup cut or lost
	send,         // the invoke was not wholly sent: no daemon has it
	timeout,      // no whole answer to the invoke: the time ran out or the connection closed
	daemon_error, // the daemon answered with an error status
	over_cap,     // the reply passed PELORIX_UBUS_REPLY_BYTES_MAX bytes
};

// What the status an invoke ends with means for the request, once sent.
constexpr RequestFailure invoke_failure(int ubus_status)
{
	switch (ubus_status) {
	case UBUS_STATUS_OK:
		return RequestFailure::none;
	case UBUS_STATUS_TIMEOUT:
	case UBUS_STATUS_CONNECTION_FAILED:
		return RequestFailure::timeout;
	default:
		return RequestFailure::daemon_error;
	}
}

// The host's status for a reason: a request sent whole to the daemon has
// run, whatever the daemon made of it; one that never got there failed.
constexpr pelorix_status host_status(RequestFailure f)
{
	switch (f) {
	case RequestFailure::none:
	case RequestFailure::timeout:
	case RequestFailure::daemon_error:
		return PELORIX_OK;
	case RequestFailure::bad_request:
	case RequestFailure::connect:
	case RequestFailure::no_watch:
	case RequestFailure::lookup:
	case RequestFailure::send:
	case RequestFailure::over_cap:
		break;
	}
	return PELORIX_FAIL;
}

// A request's outcome: the reason for the library, the host's status where
// an export returns it.
class RequestResult {
public:
	constexpr RequestResult(RequestFailure f = RequestFailure::none) : failure_(f) {}
	constexpr RequestFailure reason() const { return failure_; }
	constexpr operator pelorix_status() const { return host_status(failure_); }

private:
	RequestFailure failure_;
};
