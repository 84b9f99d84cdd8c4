// Daemon requests as the Router API families make them: a read into a reply
// record or list, or a message built in the request buffer and sent.
#pragma once

#include "pelorix.h"

#include "bridge/bridge.h"
#include "bridge/requests.h"
#include "common/text.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

extern "C" {
#include <libubox/blobmsg.h>
}

// One request without a message, with the runner's reason.
RequestResult daemon_get(const char *name, const char *method, pelorix_data_handler handler,
			 void *dest);

// The message that build(buf) adds, sent to name.method; a reply goes to
// dest when a handler is given. The request buffer is the calling thread's.
template <typename Build>
RequestResult daemon_message(const char *name, const char *method, Build &&build,
			     pelorix_data_handler handler, void *dest)
{
	blob_buf *buf = get_vorna_buf();
	blob_buf_init(buf, 0);
	build(buf);
	UbusRequest req{};
	req.obj_name = name;
	req.method = method;
	req.msg = buf->head;
	req.handler = handler;
	return run_request(nullptr, &req, dest);
}

// Which of a request's objects it goes to, when it has more than one: the
// object table row, or the index of the attached device.
struct Row {
	uint32_t index;
};
struct Device {
	int32_t idx;
};

// The daemon's name for one object of a request.
struct ObjectName {
	char text[PELORIX_OBJ_NAME_SIZE] = {};
};

// name with its "%d" replaced by idx.
ObjectName indexed_name(const char *name, int32_t idx);

template <typename R> ObjectName object_of()
{
	static_assert(std::size(R::objects) == 1 && R::objects[0].kind == ObjectKind::fixed,
		      "name which of the request's objects");
	ObjectName n;
	copy_text(n.text, R::objects[0].name, sizeof n.text);
	return n;
}

// Empty when row is none of the request's objects.
template <typename R> ObjectName object_of(Row row)
{
	ObjectName n;
	for (const ObjectRow &o : R::objects)
		if (o.index == int32_t(row.index) && o.kind == ObjectKind::fixed)
			copy_text(n.text, o.name, sizeof n.text);
	return n;
}

template <typename R> ObjectName object_of(Device device)
{
	static_assert(std::size(R::objects) == 1 && R::objects[0].kind == ObjectKind::indexed,
		      "sent to the object of one device");
	return indexed_name(R::objects[0].name, device.idx);
}

// A value for a STRING row is a text, one for an INT32 row a 32-bit integer.
template <typename V> constexpr int value_type()
{
	if constexpr (std::is_convertible_v<V, const char *>)
		return BLOBMSG_TYPE_STRING;
	else if constexpr (std::is_integral_v<V> && sizeof(V) == 4)
		return BLOBMSG_TYPE_INT32;
	else
		return BLOBMSG_TYPE_UNSPEC;
}

template <typename R, typename... V> consteval bool values_fit()
{
	if (sizeof...(V) != size_t(R::field_count))
		return false;
	const int types[] = {value_type<V>()..., BLOBMSG_TYPE_UNSPEC};
	for (size_t i = 0; i < sizeof...(V); i++)
		if (R::fields[i].type != types[i])
			return false;
	return true;
}

inline void add_value(blob_buf *b, const blobmsg_policy &row, bool optional, const char *text)
{
	if (text || !optional)
		blobmsg_add_string(b, row.name, text);
}

inline void add_value(blob_buf *b, const blobmsg_policy &row, bool, uint32_t n)
{
	blobmsg_add_u32(b, row.name, n);
}

// Each value under its row's name, in the rows' order; a null text of an
// optional row is left out.
template <typename R, typename... V> void add_fields(blob_buf *b, const V &...values)
{
	static_assert(values_fit<R, V...>(), "one value per field, texts for STRING, integers for INT32");
	size_t i = 0;
	((add_value(b, R::fields[i], (R::optional & row_bit(int(i))) != 0, values), i++), ...);
}

template <typename R, typename... V>
RequestResult send_to(const ObjectName &object, pelorix_data_handler handler, void *dest,
		      const V &...values)
{
	static_assert(listed_request<R>, "every request has its line in PELORIX_REQUESTS");
	if (!object.text[0])
		return RequestFailure::bad_request;
	if constexpr (R::field_count == 0)
		return daemon_get(object.text, R::method, handler, dest);
	else
		return daemon_message(
			object.text, R::method, [&](blob_buf *b) { add_fields<R>(b, values...); }, handler, dest);
}

template <typename V, typename... Rest> constexpr bool names_target()
{
	return std::is_same_v<std::decay_t<V>, Row> || std::is_same_v<std::decay_t<V>, Device>;
}

// Request R with its field values: to its one object, or to the one named
// first; the reply is not read. The request's outcome.
template <typename R, typename... V>
	requires(sizeof...(V) == 0 || !names_target<V...>())
RequestResult daemon_send(const V &...values)
{
	return send_to<R>(object_of<R>(), nullptr, nullptr, values...);
}

template <typename R, typename Target, typename... V>
	requires(names_target<Target>())
RequestResult daemon_send(Target to, const V &...values)
{
	return send_to<R>(object_of<R>(to), nullptr, nullptr, values...);
}

// Request R, its reply parsed by handler into dest (a reader other than the
// reply table's own).
template <typename R> RequestResult daemon_read(pelorix_data_handler handler, void *dest)
{
	return send_to<R>(object_of<R>(), handler, dest);
}

// Sets record to the handler's defaults, as a reply without any field would.
void preset_defaults(void *record, std::span<const FieldRule> rules);

// One read by request R into its reply record. The record starts zeroed (or
// at its defaults, when its table says so), the request carries values, and
// copy(record) runs only when the request ran. The request's outcome.
template <typename R, typename Copy, typename... V>
RequestResult read_from(const ObjectName &object, Copy &&copy, const V &...values)
{
	using Record = typename R::Reply;
	using Table = ReplyTable<Record>;
	Record record{};
	if constexpr (Table::preset)
		preset_defaults(&record, Table::copy);
	RequestResult result = send_to<R>(object, Table::handler, &record, values...);
	if (result == PELORIX_OK)
		copy(record);
	return result;
}

template <typename R, typename Copy, typename... V>
	requires(!names_target<Copy>())
RequestResult read_record(Copy &&copy, const V &...values)
{
	return read_from<R>(object_of<R>(), copy, values...);
}

template <typename R, typename Target, typename Copy, typename... V>
	requires(names_target<Target>())
RequestResult read_record(Target from, Copy &&copy, const V &...values)
{
	return read_from<R>(object_of<R>(from), copy, values...);
}

// One text field of R's record into out, which holds at least the field's width.
template <typename R, size_t N>
RequestResult read_text(char *out, char (R::Reply::*field)[N])
{
	if (!out)
		return RequestFailure::bad_request;
	return read_record<R>([&](const typename R::Reply &r) { copy_text(out, r.*field, N); });
}
