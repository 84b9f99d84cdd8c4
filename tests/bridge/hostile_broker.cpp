/*
 * Builds the ubus messages of a scripted exchange, and runs one real request against whoever plays
 * the script. A test queues the hello, the answer to the lookup, then data and a status for the
 * invoke, matching the client's own messages in between. The shared ids and sequence numbers tie
 * an answer to its request, so a test can also make one that belongs to none.
 */
#include "hostile_broker.h"

#include "support/capture.h"

extern "C" {
#include <libubox/blobmsg.h>
}

#include <cstdio>

namespace hostile {

Bytes hello()
{
	return frame(UBUS_MSG_HELLO, 0, client_id, {});
}

Bytes lookup_request(const std::string &object)
{
	return frame(UBUS_MSG_LOOKUP, lookup_seq, 0, attr_string(UBUS_ATTR_OBJPATH, object));
}

Bytes invoke_request(const std::string &method)
{
	// An invoke without a message still carries a data attribute, only an empty one.
	return frame(UBUS_MSG_INVOKE, invoke_seq, object_id,
		     cat({attr_u32(UBUS_ATTR_OBJID, object_id), attr_string(UBUS_ATTR_METHOD, method),
			  attr_raw(UBUS_ATTR_DATA, {})}));
}

Bytes lookup_answer(const std::string &object)
{
	// The data message names the object's id, and the status with code 0 then ends the lookup.
	// Both carry lookup_seq.
	Bytes found = frame(UBUS_MSG_DATA, lookup_seq, 0,
			    cat({attr_string(UBUS_ATTR_OBJPATH, object), attr_u32(UBUS_ATTR_OBJID, object_id),
				 attr_u32(UBUS_ATTR_OBJTYPE, object_id + 1)}));
	Bytes done = frame(UBUS_MSG_STATUS, lookup_seq, 0, attr_u32(UBUS_ATTR_STATUS, 0));
	return cat({found, done});
}

Bytes status(uint16_t seq, uint32_t code)
{
	return frame(UBUS_MSG_STATUS, seq, object_id,
		     cat({attr_u32(UBUS_ATTR_STATUS, code), attr_u32(UBUS_ATTR_OBJID, object_id)}));
}

Bytes data(const Bytes &blobmsg)
{
	return frame(UBUS_MSG_DATA, invoke_seq, object_id,
		     cat({attr_u32(UBUS_ATTR_OBJID, object_id), attr_raw(UBUS_ATTR_DATA, blobmsg)}));
}

Bytes list_reply(const std::string &object, int entries, bool bare)
{
	blob_buf b = {};
	blob_buf_init(&b, 0);
	void *list = blobmsg_open_array(&b, object.c_str());
	for (int i = 0; i < entries; i++) {
		char name[24], mac[24];
		std::snprintf(name, sizeof name, "device-%d", i);
		// The index fills the last two bytes, so 300 (0x012C) gives 5E:11:A0:3B:01:2C and
		// addresses repeat only after 65536 entries.
		std::snprintf(mac, sizeof mac, "5E:11:A0:3B:%02X:%02X", (i >> 8) & 0xff, i & 0xff);
		void *entry = blobmsg_open_table(&b, nullptr);
		if (!bare) {
			blobmsg_add_u32(&b, "idx", uint32_t(i));
			blobmsg_add_string(&b, "name", name);
			blobmsg_add_string(&b, "mac", mac);
		}
		blobmsg_close_table(&b, entry);
	}
	blobmsg_close_array(&b, list);
	// Only the attributes inside the outer blob are taken, as data() wraps them in a header of its
	// own. They are copied out before the buffer they lie in is freed.
	const auto *p = static_cast<const uint8_t *>(blob_data(b.head));
	Bytes bytes(p, p + blob_len(b.head));
	blob_buf_free(&b);
	return bytes;
}

Bytes cut(const Bytes &message, size_t n)
{
	// A length past the end gives the whole message.
	return Bytes(message.begin(), message.begin() + std::min(n, message.size()));
}

Outcome read_devinfo(const char *socket)
{
	UbusRequest req = {};
	req.obj_name = get_vorna_string(PELORIX_OBJ_DEVINFO);
	req.method = "get";
	req.handler = receive_devinfo_message;
	// The reply is parsed into this record and then dropped; callers see only the status and the
	// printed text.
	DevInfoReply info = {};
	uint32_t status = 0;
	sim::Output o = sim::capture([&] { status = start_ubus_cmd(socket, &req, &info); });
	return {status, o.out};
}

} // namespace hostile
