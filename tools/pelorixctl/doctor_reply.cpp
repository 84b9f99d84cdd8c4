// A daemon reply against the library's own reply tables: the envelope the
// record comes in, then each policy row by name and blobmsg type; and a
// method of an object's lookup signature against the fields the library
// sends.
#include "doctor.h"

#include "bridge/requests.h"

#include <cstring>
#include <iterator>
#include <map>

namespace ctl {

namespace {

constexpr const char *type_names[] = {"UNSPEC", "ARRAY", "TABLE", "STRING", "INT64",
				      "INT32", "INT16", "INT8", "DOUBLE"};

std::string type_name(int type)
{
	return type >= 0 && size_t(type) < std::size(type_names) ? type_names[type] : "type " + std::to_string(type);
}

// The attributes of a table (or of the reply's top level), by name.
using Members = std::vector<const blob_attr *>;

// The attributes packed in len bytes from first.
Members members_at(const void *first, size_t len)
{
	Members m;
	const blob_attr *pos;
	size_t rem = len;
	__blob_for_each_attr(pos, first, rem)
		m.push_back(pos);
	return m;
}

Members table_members(const blob_attr *table)
{
	return members_at(blobmsg_data(table), blobmsg_data_len(table));
}

Members top_members(const blob_attr *msg)
{
	return members_at(blob_data(msg), blob_len(msg));
}

const blob_attr *named(const Members &members, const char *name)
{
	for (const blob_attr *a : members)
		if (std::strcmp(blobmsg_name(a), name) == 0)
			return a;
	return nullptr;
}

// A field missing at its level but present one table down.
const blob_attr *nested_holder(const Members &members, const char *name)
{
	for (const blob_attr *a : members)
		if (blobmsg_type(a) == BLOBMSG_TYPE_TABLE && named(table_members(a), name))
			return a;
	return nullptr;
}

// The rows the library copies into its record; rows it parses and never
// reads may be missing or differ without harm.
std::vector<blobmsg_policy> read_rows(const ReplyShape &shape)
{
	std::vector<blobmsg_policy> rows;
	for (size_t i = 0; i < shape.policy.size(); i++)
		if (!(shape.unkept & (1u << i)))
			rows.push_back(shape.policy[i]);
	return rows;
}

void check_fields(const ReplyShape &shape, const Members &members, const std::string &at,
		  std::vector<std::string> &out)
{
	std::vector<blobmsg_policy> rows = read_rows(shape);
	// A whole record one table too deep is one finding, not one a field.
	const blob_attr *first = rows.empty() ? nullptr : nested_holder(members, rows[0].name);
	bool all_below = first != nullptr;
	for (const blobmsg_policy &row : rows)
		all_below = all_below && !named(members, row.name) && named(table_members(first), row.name);
	if (all_below) {
		out.push_back(at + "*: inside table '" + blobmsg_name(first) + "', one level too deep");
		return;
	}
	for (const blobmsg_policy &row : rows) {
		std::string field = at + row.name + ": ";
		const blob_attr *a = named(members, row.name);
		if (!a) {
			const blob_attr *holder = nested_holder(members, row.name);
			out.push_back(field + (holder ? std::string("inside table '") + blobmsg_name(holder) +
								 "', one level too deep"
						      : "missing"));
			continue;
		}
		if (blobmsg_type(a) != row.type)
			out.push_back(field + type_name(blobmsg_type(a)) + ", the library reads " + type_name(row.type));
	}
}

// Why no table named object holds the fields.
std::string envelope_problem(const ReplyShape &shape, const std::string &object, const Members &top,
			     int wanted)
{
	std::string kind = wanted == BLOBMSG_TYPE_TABLE ? "table" : "array";
	if (const blob_attr *a = named(top, object.c_str()))
		return "'" + object + "' is " + type_name(blobmsg_type(a)) + ", the library reads a " + kind;
	for (const blob_attr *a : top)
		if (blobmsg_type(a) == wanted)
			return "no " + kind + " '" + object + "'; a " + kind + " '" + blobmsg_name(a) + "' instead";
	if (std::vector<blobmsg_policy> rows = read_rows(shape); !rows.empty() && named(top, rows[0].name))
		return "no " + kind + " '" + object + "': its fields are at the top level";
	return "no " + kind + " '" + object + "'";
}

// Every entry checked; a problem shared by several entries is told once.
void check_entries(const ReplyShape &shape, const std::string &object, const blob_attr *array,
		   std::vector<std::string> &out)
{
	std::map<std::string, int> seen;
	std::vector<std::string> order;
	int entries = 0;
	for (const blob_attr *e : table_members(array)) {
		std::vector<std::string> found;
		if (blobmsg_type(e) != BLOBMSG_TYPE_TABLE)
			found.push_back(object + "[*]: " + type_name(blobmsg_type(e)) + " among the tables");
		else
			check_fields(shape, table_members(e), object + "[*].", found);
		for (std::string &f : found)
			if (seen[f]++ == 0)
				order.push_back(f);
		entries++;
	}
	for (const std::string &f : order)
		out.push_back(f + " (" + std::to_string(seen[f]) + " of " + std::to_string(entries) + " entries)");
}

} // namespace

std::vector<std::string> reply_mismatches(const ReplyShape &shape, const std::string &object, const blob_attr *msg)
{
	std::vector<std::string> out;
	Members top = msg ? top_members(msg) : Members{};
	switch (shape.envelope) {
	case Envelope::top_level:
		check_fields(shape, top, "", out);
		break;
	case Envelope::object_table: {
		const blob_attr *t = named(top, object.c_str());
		if (t && blobmsg_type(t) == BLOBMSG_TYPE_TABLE)
			check_fields(shape, table_members(t), object + ".", out);
		else
			out.push_back(envelope_problem(shape, object, top, BLOBMSG_TYPE_TABLE));
		break;
	}
	case Envelope::object_array: {
		const blob_attr *a = named(top, object.c_str());
		if (a && blobmsg_type(a) == BLOBMSG_TYPE_ARRAY)
			check_entries(shape, object, a, out);
		else
			out.push_back(envelope_problem(shape, object, top, BLOBMSG_TYPE_ARRAY));
		break;
	}
	}
	return out;
}

std::vector<std::string> signature_mismatches(const RequestShape &request, const blob_attr *signature)
{
	const blob_attr *method = nullptr;
	if (signature) {
		for (const blob_attr *m : top_members(signature))
			if (std::strcmp(blobmsg_name(m), request.method) == 0 && blobmsg_type(m) == BLOBMSG_TYPE_TABLE)
				method = m;
	}
	if (!method)
		return {"not in the object's signature"};
	std::vector<std::string> out;
	Members args = table_members(method);
	for (const blobmsg_policy &field : request.fields) {
		const blob_attr *arg = named(args, field.name);
		if (!arg) {
			out.push_back(std::string("no field \"") + field.name + "\" in the signature");
			continue;
		}
		int type = blobmsg_type(arg) == BLOBMSG_TYPE_INT32 ? int(blobmsg_get_u32(const_cast<blob_attr *>(arg))) : -1;
		if (type != field.type)
			out.push_back(std::string("field \"") + field.name + "\" is " + type_name(type) +
				      " in the signature, the library sends " + type_name(field.type));
	}
	return out;
}

} // namespace ctl
