// Daemon requests as the Router API families make them: a read into a reply
// record or list, or a message built in the request buffer and sent.
#pragma once

#include <cstdint>
#include <cstring>
#include <pelorix.h>

extern "C" {
#include <libubox/blobmsg.h>
}

// One request without a message; the runner's status cut to 16 bits.
pelorix_status daemon_get(uint32_t object, const char *method,
			  pelorix_data_handler handler, void *dest);

// The message that build(buf) adds, sent to name.method; a reply goes to
// dest when a handler is given. The request buffer is the calling thread's.
template <typename Build>
pelorix_status daemon_send(const char *name, const char *method, Build &&build,
			   pelorix_data_handler handler = nullptr, void *dest = nullptr)
{
	blob_buf *buf = get_vorna_buf();
	blob_buf_init(buf, 0);
	build(buf);
	UbusRequest req{};
	req.obj_name = name;
	req.method = method;
	req.msg = buf->head;
	req.handler = handler;
	return start_ubus_cmd(nullptr, &req, dest) & 0xffff;
}

template <typename Build>
pelorix_status daemon_send(uint32_t object, const char *method, Build &&build,
			   pelorix_data_handler handler = nullptr, void *dest = nullptr)
{
	return daemon_send(get_vorna_string(object), method, build, handler, dest);
}

// "dralod.laninfo.<idx>": the object of one attached device.
struct DeviceObject {
	explicit DeviceObject(int32_t idx)
	{
		get_vorna_string_with_idx(PELORIX_OBJ_LANINFO_IDX, idx, name);
	}
	char name[PELORIX_OBJ_NAME_SIZE] = {};
};
