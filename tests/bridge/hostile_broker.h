// A broker that plays by a script, to show what the request runner does
// when the other end of its socket stalls, cuts or floods.
#pragma once

#include "pelorix.h"

#include "support/ubus_peers.h"

#include <string>

namespace hostile {

constexpr uint32_t client_id = 0x0a0b0c0d;
constexpr uint32_t object_id = 0x2000;
// The sequence numbers of a request's lookup and invoke.
constexpr uint16_t lookup_seq = 1;
constexpr uint16_t invoke_seq = 2;

Bytes hello();
// What the client sends: the lookup of object and the invoke of method
// without a message.
Bytes lookup_request(const std::string &object);
Bytes invoke_request(const std::string &method);
// The broker's whole answer to the lookup of object.
Bytes lookup_answer(const std::string &object);
Bytes status(uint16_t seq, uint32_t code);
// One DATA message of the invoke carrying blobmsg attributes.
Bytes data(const Bytes &blobmsg);
// The blobmsg attributes of a list reply: an array named after the object
// holding entries blacklist-like tables, or empty ones when bare.
Bytes list_reply(const std::string &object, int entries, bool bare = false);
// The first n bytes of a message.
Bytes cut(const Bytes &message, size_t n);

struct Outcome {
	uint32_t status;
	std::string out;
};

// get on dralod.devinfo through start_ubus_cmd on socket (null: the
// runner's own choice), with what it printed.
Outcome read_devinfo(const char *socket);

const std::string connect_trace = "Router_ubus(1357)-<deal_obj_message>\nget ubus id error";
const std::string lookup_trace = "dralod.devinfo\nget ubus id error\n";

} // namespace hostile
