// The catalog of operations: every family's table, looked up by name, and
// checked against the C declarations the rows were built from.
#include "families.h"

#include <set>

namespace ctl {

namespace {

// build() calls ops once per family and stamps name on the rows it returns. Op keeps what it is
// given as family, so name should stay a string that outlives the catalog, as the literals below
// do.
struct Family {
	const char *name;
	std::vector<Op> (*ops)();
};

// The order here is the order of the catalog and so of every listing. list_table starts a heading
// whenever the family changes, so a family split over two rows that are apart would be headed
// twice.
const Family family_tables[] = {
	{"identity", identity_ops},
	{"lan_wan", lan_wan_ops},
	{"wifi", wifi_ops},
	{"devices", device_ops},
	{"bandwidth", bandwidth_ops},
	{"services", service_ops},
	{"maintenance", maintenance_ops},
	{"neighbours", neighbour_ops},
	{"wireless", wireless_ops},
	{"kernel", kernel_ops},
	{"helpers", helper_ops},
};

std::vector<Op> build()
{
	std::vector<Op> all;
	for (const Family &f : family_tables)
		for (Op &op : f.ops()) {
			op.family = f.name;
			all.push_back(std::move(op));
		}
	return all;
}

// char, unsigned char or void.
bool is_byte_pointer(const Param &p) { return p.c_pointer && p.c_size <= 1; }
// c_size and c_integral describe the pointee when c_pointer is set, so an int test has to look at
// c_pointer as well.
bool is_int_value(const Param &p) { return !p.c_pointer && p.c_integral; }
bool is_int_pointer(const Param &p) { return p.c_pointer && p.c_integral; }

// Whether the C parameter can carry what the row says it is.
bool fits(const Op &op, size_t i)
{
	const Param &p = op.params[i];
	// Both lambdas check the bounds first: the last parameter has no next and the first has no
	// previous, so a kind that needs a neighbour does not fit there.
	auto next_is = [&](ParamKind k) { return i + 1 < op.params.size() && op.params[i + 1].kind == k; };
	auto prev_is = [&](std::initializer_list<ParamKind> ks) {
		for (ParamKind k : ks)
			if (i > 0 && op.params[i - 1].kind == k)
				return true;
		return false;
	};
	// There is no default: a kind without a case reaches the return false below and is reported by
	// check_catalog instead of passing unnoticed.
	switch (p.kind) {
	case ParamKind::Int:
	case ParamKind::Fixed:
		return is_int_value(p);
	case ParamKind::Text:
	case ParamKind::Mac:
	case ParamKind::OutText:
	case ParamKind::OutMac:
		return is_byte_pointer(p);
	case ParamKind::Ipv4:
		return is_int_value(p) && p.c_size == 4;
	case ParamKind::Record:
		// A record may go by pointer or by value as a class. Either way its declared size must
		// equal the table's, because the tool hands over a buffer laid out by the table.
		return p.record && (p.c_pointer || p.c_class) && p.c_size == p.record->size;
	case ParamKind::Macs:
		// The list and its count test each other, so neither passes alone or with another
		// parameter between them. The output arrays and their OutCount do the same.
		return is_byte_pointer(p) && next_is(ParamKind::Count);
	case ParamKind::Count:
		return is_int_value(p) && prev_is({ParamKind::Macs});
	case ParamKind::SizeOf:
		return is_int_value(p) && prev_is({ParamKind::OutText});
	case ParamKind::OutRecord:
		return p.record && p.c_pointer && p.c_size == p.record->size;
	case ParamKind::OutArray:
		// size is how many records the array may hold, so 0 would leave no room for a result.
		return p.record && p.c_pointer && p.c_size == p.record->size && p.size > 0 &&
		       next_is(ParamKind::OutCount);
	case ParamKind::OutMacs:
		return is_byte_pointer(p) && p.size > 0 && next_is(ParamKind::OutCount);
	case ParamKind::OutCount:
		return is_int_pointer(p) && prev_is({ParamKind::OutArray, ParamKind::OutMacs});
	case ParamKind::OutInt:
		return is_int_pointer(p);
	case ParamKind::OutIpv4:
		return is_int_pointer(p) && p.c_size == 4;
	case ParamKind::OutSurvey:
		return p.record && p.c_pointer;
	}
	return false;
}

bool result_fits(const Op &op)
{
	switch (op.result) {
	case ResultKind::None:
		return op.c_void;
	case ResultKind::Text:
		return op.c_pointer;
	default:
		return !op.c_void && !op.c_pointer;
	}
}

// A setter's getter must read what it keeps: the same record, or an output
// of the kept argument's name and kind, with no argument of its own.
bool getter_fits(const Param &p)
{
	// Looks the getter up in the finished catalog. It must therefore not be called from build(),
	// whose result is still initialising that catalog.
	const Op *getter = nullptr;
	for (const Op &op : catalog())
		if (std::string(op.name) == p.getter)
			getter = &op;
	if (!getter || !p.key)
		return false;
	// For a record the first OutRecord decides and its name is not compared, since key there names
	// what the record is read by. For an address or text, key is the output's own name.
	for (const Param &out : getter->params) {
		if (p.kind == ParamKind::Record && out.kind == ParamKind::OutRecord)
			return out.record == p.record;
		bool same_name = std::string(out.name) == p.key;
		if (same_name && p.kind == ParamKind::Ipv4)
			return out.kind == ParamKind::OutIpv4;
		if (same_name && p.kind == ParamKind::Text)
			return out.kind == ParamKind::OutText;
	}
	return false;
}

std::string upper(const char *s)
{
	std::string u = s;
	for (char &c : u)
		if (c >= 'a' && c <= 'z')
			c = char(c - 'a' + 'A');
	return u;
}

} // namespace

// Built on the first call and constant afterwards, so pointers and references to its rows, such as
// those find_op returns and Call::op holds, stay valid until the program's statics are destroyed.
const std::vector<Op> &catalog()
{
	static const std::vector<Op> all = build();
	return all;
}

std::vector<std::string> family_names()
{
	std::vector<std::string> names;
	for (const Family &f : family_tables)
		names.push_back(f.name);
	return names;
}

// The name must match exactly, case included; null means there is no such operation.
const Op *find_op(const std::string &name)
{
	for (const Op &op : catalog())
		if (name == op.name)
			return &op;
	return nullptr;
}

// Gathers the problems of all rows instead of stopping at the first; an empty list means the
// tables agree with the declarations.
std::vector<std::string> check_catalog()
{
	std::vector<std::string> problems;
	std::set<std::string> names;
	for (const Op &op : catalog()) {
		std::string at = op.name;
		if (!names.insert(op.name).second)
			problems.push_back(at + ": listed twice");
		if (op.params.size() != op.arity) {
			problems.push_back(at + ": " + std::to_string(op.params.size()) + " parameters in the table, " +
					   std::to_string(op.arity) + " in the declaration");
			// With a different count the rows no longer line up with the declaration by position,
			// so the tests below would only add misleading lines.
			continue;
		}
		if (!result_fits(op))
			problems.push_back(at + ": result kind does not match the declaration");
		// These names are taken before any output is seen, so an output called status is reported
		// as used twice even if it occurs once.
		std::set<std::string> members = {"operation", "status", "status_name", "result"};
		for (size_t i = 0; i < op.params.size(); i++) {
			const Param &p = op.params[i];
			if (!fits(op, i))
				problems.push_back(at + ": parameter " + std::to_string(i + 1) + " (" + p.name +
						   ") does not match the declaration");
			if (p.getter && !getter_fits(p))
				problems.push_back(at + ": parameter " + std::to_string(i + 1) + " (" + p.name +
						   ") is kept by " + p.getter + ", which does not read it");
			// Only outputs enter the set: an argument may share its name with an output.
			if (is_output(p.kind) && !members.insert(p.name).second)
				problems.push_back(at + ": output name '" + p.name + "' is used twice");
		}
	}
	return problems;
}

std::string param_usage(const Param &p)
{
	switch (p.kind) {
	case ParamKind::Int:
	case ParamKind::Text:
		return upper(p.name);
	case ParamKind::Mac:
		// A parameter named mac shows as MAC, one named client as CLIENT(MAC).
		return upper(p.name) == "MAC" ? "MAC" : upper(p.name) + "(MAC)";
	case ParamKind::Ipv4:
		return upper(p.name) + "(IPv4)";
	case ParamKind::Record:
		return "FIELD=VALUE...";
	case ParamKind::Macs:
		return "MAC...";
	default:
		return "";
	}
}

// Parameters with an empty usage are skipped. An Int idx followed by a Record adds " IDX
// FIELD=VALUE..." to the operation's name.
std::string op_usage(const Op &op)
{
	std::string u = op.name;
	for (const Param &p : op.params)
		if (std::string s = param_usage(p); !s.empty())
			u += " " + s;
	return u;
}

} // namespace ctl
