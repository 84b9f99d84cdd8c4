// Daemon requests as the Router API families make them: a read into a reply
// record or list, or a message built in the request buffer and sent.
#pragma once

#include "pelorix.h"

#include "bridge/replies.h"
#include "common/text.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

extern "C" {
#include <libubox/blobmsg.h>
}

// One request without a message; the runner's status cut to 16 bits.
pelorix_status daemon_get(const char *name, const char *method,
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

// A read that sends no message.
struct NoMessage {
	void operator()(blob_buf *) const {}
};

// Sets record to the handler's defaults, as a reply without any field would.
void preset_defaults(void *record, std::span<const FieldRule> rules);

// One read of Record from object by its table's method and handler. The
// record starts zeroed (or at its defaults, when its table says so), the
// request carries what build adds, and copy(record) runs only when the
// request ran. The request's status.
template <typename Record, typename Copy, typename Build = NoMessage>
pelorix_status read_record(const char *object, Copy &&copy, Build &&build = {})
{
	using Table = ReplyTable<Record>;
	Record record{};
	if constexpr (Table::preset)
		preset_defaults(&record, Table::copy);
	pelorix_status status;
	if constexpr (std::is_same_v<std::decay_t<Build>, NoMessage>)
		status = daemon_get(object, Table::method, Table::handler, &record);
	else
		status = daemon_send(object, Table::method, build, Table::handler, &record);
	if (status == PELORIX_OK)
		copy(record);
	return status;
}

// The same from the one object that answers Record.
template <typename Record, typename Copy, typename Build = NoMessage>
pelorix_status read_record(Copy &&copy, Build &&build = {})
{
	static_assert(std::size(ReplyTable<Record>::objects) == 1, "name the object");
	return read_record<Record>(ReplyTable<Record>::objects[0], copy, build);
}

// One text field of Record into out, which holds at least the field's width.
template <typename Record, size_t N>
pelorix_status read_text(char *out, char (Record::*field)[N])
{
	if (!out)
		return PELORIX_FAIL;
	return read_record<Record>([&](const Record &r) { copy_text(out, r.*field, N); });
}

// "dralod.laninfo.<idx>": the object of one attached device.
struct DeviceObject {
	explicit DeviceObject(int32_t idx)
	{
		get_vorna_string_with_idx(PELORIX_OBJ_LANINFO_IDX, idx, name);
	}
	char name[PELORIX_OBJ_NAME_SIZE] = {};
};
