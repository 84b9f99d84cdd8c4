// The reply table machinery: what one ReplyTable<Record> holds, the macros
// its rows are written with, and the checks the compiler holds every table
// to. The tables themselves are in bridge/replies.h.
//
// ReplyTable<Record> is one record or list entry: its Field enum (one
// enumerator per policy row, in wire order), policy (the rows as blobmsg
// parses them), copy (which row fills which record field, with its default),
// envelope, and its handler with the handler's trace numbers. Who is asked
// for it, and how, is the request's (bridge/requests.h). The checks: rows in
// enum order and named after their enumerators, every row copied or marked
// unkept, text fields filled from STRING rows and integers from INT32 rows,
// and the rules filling every byte of the record.
#pragma once

#include "pelorix.h"

#include "bridge/objects.h"

extern "C" {
#include <libubox/blobmsg.h>
}

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

// How a reply wraps the fields the policy names.
enum class Envelope {
	object_table, // one table named after the object
	object_array, // an array named after the object, one table per entry
	top_level,    // the reply's top level itself
};

// The three failure traces of one reply handler, by number.
struct HandlerTraces {
	const char *name;
	int no_reply;  // libubus request or message missing
	int no_dest;   // ReplyContext, its request or its dest missing
	int no_lookup; // the envelope could not be searched
};

// One record field: where it lives, which policy row fills it and its default.
struct FieldRule {
	size_t offset;
	size_t width;     // text width with its NUL; 0 for an integer
	int row;
	int32_t fallback; // integer default
};

struct ReplyShape {
	const char *record; // the C record, "DevInfoReply"
	Envelope envelope;
	std::span<const blobmsg_policy> policy;
	const char *handler; // the exported handler that parses it
	uint32_t unkept;     // rows parsed but never copied, as row bits
	std::span<const FieldRule> copy; // which row fills which bytes of the record
	size_t size;         // of the record
};

// A policy row as written beside its enumerator.
struct PolicyRow {
	int field;
	blobmsg_policy policy;
};

// The policy of count rows, refused unless row i is enumerator i.
template <int Count, size_t N>
consteval std::array<blobmsg_policy, N> policy_rows(const PolicyRow (&rows)[N])
{
	static_assert(N == Count, "one policy row per enumerator");
	std::array<blobmsg_policy, N> policy{};
	for (size_t i = 0; i < N; i++) {
		if (rows[i].field != static_cast<int>(i))
			throw "policy rows out of enum order";
		policy[i] = rows[i].policy;
	}
	return policy;
}

// Most rows one table may have: unkept holds one bit per row.
constexpr int max_table_rows = 32;

constexpr uint32_t row_bit(int row)
{
	return 1u << row;
}

// What most tables share; a table overrides what differs.
struct ReplyDefaults {
	static constexpr uint32_t unkept = 0;  // rows parsed and not copied, as row bits
	static constexpr size_t unfilled = 0;  // record bytes left as allocated
	static constexpr Envelope envelope = Envelope::object_table;
	static constexpr int limit = INT_MAX;  // most entries one list reply yields
	static constexpr bool quiet_request = false; // no trace for a missing request
	static constexpr bool preset = false;  // readers start the record at its defaults
};

#define ROW_TEXT(field) PolicyRow{field, {#field, BLOBMSG_TYPE_STRING}}
#define ROW_INT(field) PolicyRow{field, {#field, BLOBMSG_TYPE_INT32}}
#define ROW_INT_AS(field, name) PolicyRow{field, {name, BLOBMSG_TYPE_INT32}}
#define COPY_TEXT(field) FieldRule{offsetof(Record, field), sizeof(Record::field), field, 0}
#define COPY_INT(field, fallback) FieldRule{offsetof(Record, field), 0, field, fallback}
#define COPY_INT_FROM(field, row, fallback) FieldRule{offsetof(Record, field), 0, row, fallback}
// The handler and its three failure traces, which carry its name.
#define HANDLED_BY(function, no_reply, no_dest, no_lookup) \
	static constexpr HandlerTraces traces = {#function, no_reply, no_dest, no_lookup}; \
	static constexpr pelorix_data_handler handler = function

template <typename Record> struct ReplyTable;

// ---- the checks every table passes -----------------------------------------

// Every row copied at least once, or marked unkept and never copied.
template <typename T> consteval bool rows_accounted_for()
{
	for (int row = 0; row < T::field_count; row++) {
		bool copied = false;
		for (const FieldRule &rule : T::copy)
			copied = copied || rule.row == row;
		if (copied == bool(T::unkept & row_bit(row)))
			return false;
	}
	return true;
}

// Texts from STRING rows, integers from INT32 rows.
template <typename T> consteval bool rules_match_row_types()
{
	for (const FieldRule &rule : T::copy) {
		bool text = T::policy[rule.row].type == BLOBMSG_TYPE_STRING;
		if (text != (rule.width != 0))
			return false;
	}
	return true;
}

// Bytes of the record the rules must fill: all of it, or an entry's fields
// up to its links, which may be aligned past them.
template <typename Record> consteval bool fills(size_t bytes)
{
	if constexpr (requires { Record::list; })
		return bytes <= offsetof(Record, list) &&
		       offsetof(Record, list) - bytes < alignof(pelorix_list_head);
	else
		return bytes == sizeof(Record);
}

// Rules in record order, none overlapping, together filling the record.
template <typename T> consteval bool rules_fill_record()
{
	size_t filled = 0, end = 0;
	for (const FieldRule &rule : T::copy) {
		size_t width = rule.width ? rule.width : sizeof(int32_t);
		if (rule.offset < end)
			return false;
		end = rule.offset + width;
		filled += width;
	}
	size_t covered = filled + T::unfilled;
	return end <= covered && fills<typename T::Record>(covered);
}

template <typename Record> consteval ReplyShape shape_of(const char *record)
{
	using T = ReplyTable<Record>;
	static_assert(T::field_count <= max_table_rows, "row bits fit unkept");
	static_assert(rows_accounted_for<T>(), "each row copied, or unkept and not copied");
	static_assert(rules_match_row_types<T>(), "texts from STRING rows, integers from INT32");
	static_assert(rules_fill_record<T>(), "copy rules fill the record, in order");
	return {record, T::envelope, T::policy, T::traces.name, T::unkept, T::copy, sizeof(Record)};
}

template <typename Record> constexpr HandlerTraces traces_of()
{
	if constexpr (std::is_void_v<Record>)
		return {};
	else
		return ReplyTable<Record>::traces;
}

// No two handlers share a trace number: each names one failure point. The
// records' handlers and other's; a void among the records stands for none.
template <typename... Records> consteval bool trace_numbers_distinct(const HandlerTraces &other)
{
	const int numbers[] = {traces_of<Records>().no_reply..., traces_of<Records>().no_dest...,
			       traces_of<Records>().no_lookup..., other.no_reply, other.no_dest,
			       other.no_lookup};
	for (size_t i = 0; i < std::size(numbers); i++)
		for (size_t j = i + 1; j < std::size(numbers); j++)
			if (numbers[i] && numbers[i] == numbers[j]) // 0: the void's
				return false;
	return true;
}
