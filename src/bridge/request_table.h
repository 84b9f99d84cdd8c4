// The request table machinery: what a request struct holds (Reads<Record>
// or NoReply, its objects, method and field rows), the plain shape every
// request is walked by (RequestShape), and the checks the compiler holds
// every request to. The requests themselves are in bridge/requests.h.
//
// The checks: every object a daemon object (not a prefix), optional rows
// among the rows, every read's record one of the reply tables, and no
// request declared twice.
#pragma once

#include "bridge/replies.h"

#include <span>

// The object table rows a request may be sent to. An object outside the
// host's table is an ObjectRow of its own with index -1.
template <uint32_t... Rows> inline constexpr ObjectRow object_rows[] = {object_table[Rows]...};

// A request whose reply fills Record, by its reply table's handler.
template <typename Record> struct Reads {
	using Reply = Record;
	static constexpr uint32_t optional = 0; // fields left out when their value is null
	enum Field { field_count };
	static constexpr std::array<blobmsg_policy, 0> fields{};
};

// A request whose reply, if any, is not read.
struct NoReply : Reads<void> {};

struct RequestShape {
	const char *name; // the request's struct, "RadioSet"
	std::span<const ObjectRow> objects;
	const char *method;
	std::span<const blobmsg_policy> fields;
	uint32_t optional;        // fields left out when their value is null, as row bits
	const ReplyShape *reply;  // null for a write
};

consteval bool same_text(const char *a, const char *b)
{
	if (!a || !b)
		return a == b;
	for (; *a && *a == *b; a++, b++) {
	}
	return *a == *b;
}

// The reply table entry of Record; null for none.
template <typename Record> consteval const ReplyShape *reply_shape_of()
{
	if constexpr (std::is_void_v<Record>) {
		return nullptr;
	} else {
		for (const ReplyShape &shape : reply_shapes)
			if (same_text(shape.handler, ReplyTable<Record>::traces.name))
				return &shape;
		throw "the record has no line in reply_shapes";
	}
}

template <typename R> consteval bool objects_are_daemon_objects()
{
	for (const ObjectRow &row : R::objects)
		if (row.kind == ObjectKind::prefix)
			return false;
	return !std::empty(R::objects);
}

template <typename R> consteval RequestShape request_shape_of(const char *name)
{
	static_assert(objects_are_daemon_objects<R>(), "sent to daemon objects, not prefixes");
	static_assert(R::field_count <= max_table_rows, "row bits fit optional");
	static_assert((R::optional >> R::field_count) == 0, "optional rows are rows");
	return {name, R::objects, R::method, R::fields, R::optional,
		reply_shape_of<typename R::Reply>()};
}

// No two requests alike: the same object, method and fields would be one
// request declared twice.
consteval bool same_fields(const RequestShape &a, const RequestShape &b)
{
	if (a.fields.size() != b.fields.size())
		return false;
	for (size_t i = 0; i < a.fields.size(); i++)
		if (!same_text(a.fields[i].name, b.fields[i].name) || a.fields[i].type != b.fields[i].type)
			return false;
	return true;
}

consteval bool requests_distinct(std::span<const RequestShape> request_shapes)
{
	for (size_t i = 0; i < request_shapes.size(); i++)
		for (size_t j = i + 1; j < request_shapes.size(); j++) {
			const RequestShape &a = request_shapes[i], &b = request_shapes[j];
			bool shared = false;
			for (const ObjectRow &x : a.objects)
				for (const ObjectRow &y : b.objects)
					shared = shared || same_text(x.name, y.name);
			if (shared && same_text(a.method, b.method) && same_fields(a, b))
				return false;
		}
	return true;
}
