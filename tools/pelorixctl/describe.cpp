#include "describe.h"

#include "left_out.h"
#include "rules.h"
#include "status.h"

#include <algorithm>

namespace ctl {

namespace {

// size is in bytes: 2 and false give "16-bit unsigned".
std::string int_kind(size_t size, bool is_signed)
{
	return std::to_string(size * 8) + "-bit " + (is_signed ? "signed" : "unsigned");
}

std::string field_kind(const Field &f)
{
	switch (f.kind) {
	case FieldKind::Int:
		return int_kind(f.size, f.is_signed);
	case FieldKind::Text:
		// One byte is kept for the terminator, so a 33-byte field takes at most 32. Chars below
		// may use its full size.
		return "text, at most " + std::to_string(f.size - 1) + " bytes";
	case FieldKind::Secret:
		return "secret text, at most " + std::to_string(f.size - 1) + " bytes";
	case FieldKind::Chars:
		return "text, at most " + std::to_string(f.size) + " bytes";
	case FieldKind::Mac:
	case FieldKind::MacText:
		return "MAC";
	case FieldKind::Loss:
		return "signal, dBm";
	case FieldKind::Ipv4:
		return "IPv4";
	case FieldKind::Records:
		// A Records field must have nested set, as it is read here without a test.
		return "records " + std::string(f.nested->name) + " x" + std::to_string(f.count);
	}
	return "";
}

std::string field_text(const Field &f)
{
	std::string kind = field_kind(f) + (f.unit ? std::string(", ") + f.unit : "") +
			   (f.domain ? ": " + domain_text(*f.domain) : "");
	return std::string(f.name) + " (" + kind + ")";
}

// What a kept record refuses: fields the setter never writes, unless
// given as read; a secret's mask; a code's name that says another value
// than its number.
std::string read_only_text(const Op &op, const Param &p)
{
	std::string list;
	for (const std::string &f : read_only_fields(op, *p.record))
		list += (list.empty() ? "" : ", ") + f;
	std::string out = list.empty() ? "" : "      only read, never written: " + list + " (given, each must be what " +
						      std::string(p.getter ? p.getter : "the getter") + " reads)\n";
	return out + "      a --json read fed back is written as read, or refused naming the field: a\n"
		     "      secret's mask ******** never (--show-secrets prints it), NAME_name and NAME_hex\n"
		     "      only when they agree with NAME; a record that would go back unchanged is\n"
		     "      not written (nothing to change)\n";
}

// The argument's kind in words, or "" for parameters the tool fills.
std::string argument_kind(const Param &p)
{
	switch (p.kind) {
	case ParamKind::Int:
		return p.domain ? domain_text(*p.domain) : int_kind(p.c_size, p.c_signed) + " integer";
	case ParamKind::Text:
		if (p.secret)
			return "secret text (not the mask ******** a read prints in its place)";
		return p.mac ? "MAC address, passed as the daemon writes it (12 upper-case hex digits)" : "text";
	case ParamKind::Mac:
		return "MAC address";
	case ParamKind::Ipv4:
		return "IPv4 address";
	case ParamKind::Record:
		return std::string(p.record->name) + " record";
	case ParamKind::Macs:
		return "MAC addresses";
	default:
		return "";
	}
}

// Meant for kinds is_described_output accepts; anything without a case of its own reads as an
// integer.
std::string output_kind(const Param &p)
{
	switch (p.kind) {
	case ParamKind::OutRecord:
		return p.record->name;
	case ParamKind::OutArray:
		return std::string(p.record->name) + " records, up to " + std::to_string(p.size);
	case ParamKind::OutSurvey:
		return std::string(p.record->name) + " records";
	case ParamKind::OutMacs:
		return "MAC addresses, up to " + std::to_string(p.size);
	case ParamKind::OutText:
		return p.secret ? "secret text" : "text";
	case ParamKind::OutMac:
		return "MAC address";
	case ParamKind::OutIpv4:
		return "IPv4 address";
	default:
		return "integer";
	}
}

const char *result_kind(ResultKind k)
{
	switch (k) {
	case ResultKind::Status:
		return "0 = success";
	case ResultKind::NonNegative:
		return "negative = failure";
	case ResultKind::Text:
		return "text";
	default:
		return "value";
	}
}

// arguments and outputs are present even when empty, but result is missing for an operation that
// returns nothing, so a reader of the JSON must allow for that.
Value op_value(const Op &op)
{
	Value v = Value::object();
	v.add("name", Value::of_text(op.name));
	v.add("family", Value::of_text(op.family));
	v.add("usage", Value::of_text(op_usage(op)));
	Value args = Value::array(), outs = Value::array();
	for (const Param &p : op.params) {
		Value a = Value::object();
		a.add("name", Value::of_text(p.name));
		if (std::string k = argument_kind(p); !k.empty()) {
			a.add("kind", Value::of_text(k));
			args.push(std::move(a));
		} else if (is_described_output(p.kind)) {
			a.add("kind", Value::of_text(output_kind(p)));
			outs.push(std::move(a));
		}
	}
	v.add("arguments", std::move(args));
	if (op.result != ResultKind::None)
		v.add("result", Value::of_text(result_label(op.result)));
	v.add("outputs", std::move(outs));
	v.add("needs_yes", Value::of_bool(op.lasting));
	v.add("help", Value::of_text(op.help));
	return v;
}

} // namespace

// A family that matches nothing gives an empty operations array, not an error. left_out appears
// only in the full list.
Value list_value(const std::string &family)
{
	Value list = Value::array();
	for (const Op &op : catalog())
		if (family.empty() || family == op.family)
			list.push(op_value(op));
	Value v = Value::object();
	v.add("operations", std::move(list));
	if (!family.empty())
		return v;
	Value out = Value::array();
	for (const LeftOut &l : left_out()) {
		Value row = Value::object();
		row.add("name", Value::of_text(l.name));
		row.add("reason", Value::of_text(l.reason));
		out.push(std::move(row));
	}
	v.add("left_out", std::move(out));
	return v;
}

std::string list_table(const std::string &family)
{
	size_t width = 0;
	// Measured over the whole catalog even when one family is listed. The help column then stays
	// in the same place, and the padding below, an unsigned subtraction, cannot wrap: with a
	// widest usage of 30, one of 12 gets 20 spaces.
	for (const Op &op : catalog())
		width = std::max(width, op_usage(op).size());
	std::string out, current;
	for (const Op &op : catalog()) {
		if (!family.empty() && family != op.family)
			continue;
		// Works because the catalog keeps each family's rows together; current starts empty, so
		// the first row always prints its heading.
		if (current != op.family) {
			out += (out.empty() ? "" : "\n") + std::string(op.family) + ":\n";
			current = op.family;
		}
		std::string u = op_usage(op);
		out += "  " + u + std::string(width + 2 - u.size(), ' ') + op.help + (op.lasting ? " [--yes]" : "") + "\n";
	}
	if (family.empty())
		out += "\n" + std::to_string(left_out().size()) +
		       " more exports are left out on purpose (reply handlers, netlink steps, raw\n"
		       "buffers, data objects); pelorixctl help NAME says why, --json list lists them.\n";
	return out;
}

std::string op_help(const Op &op)
{
	std::string out = "usage: pelorixctl " + op_usage(op) + "\n  " + op.help + "\n";
	if (op.lasting)
		out += "  Changes a real router for good: runs only with --yes.\n";
	std::string args, outs;
	for (const Param &p : op.params) {
		if (std::string k = argument_kind(p); !k.empty()) {
			args += "    " + param_usage(p) + ": " + k + "\n";
			if (p.getter && p.kind != ParamKind::Record)
				args += "      left out at the end, it keeps its current value (" + std::string(p.getter) +
					"'s " + p.key + "); --replace refuses that\n";
			if (p.kind == ParamKind::Record) {
				args += "      fields as FIELD=VALUE pairs or one JSON object as ubus call takes\n"
					"      it, '{\"FIELD\":VALUE,...}' (FIELD_hex: bytes; codes by number or name):\n";
				for (const Field &f : p.record->fields)
					args += "        " + field_text(f) + "\n";
				args += p.getter ? "      fields not given keep their current values: " + std::string(p.getter) +
							   " reads the record first, by " + p.key +
							   "; with --replace they are 0, as the library takes them\n"
						 : "      fields not given are 0\n";
				args += read_only_text(op, p);
			}
		} else if (is_described_output(p.kind)) {
			outs += "    " + std::string(p.name) + ": " + output_kind(p) + "\n";
			if (p.record)
				for (const Field &f : p.record->fields)
					outs += "      " + field_text(f) + "\n";
		}
	}
	if (!args.empty())
		out += "  arguments:\n" + args;
	if (std::vector<std::string> rules = rule_lines(op); !rules.empty()) {
		out += "  checked before the call:\n";
		for (const std::string &r : rules)
			out += "    " + r + "\n";
	}
	if (op.result != ResultKind::None) {
		const char *meaning = op.result == ResultKind::Status ? nullptr : result_meaning(op.name);
		out += "  result: " + std::string(result_label(op.result)) + " (" + result_kind(op.result) +
		       (meaning ? "; " + std::string(meaning) : "") + ")\n";
	}
	if (!outs.empty())
		out += "  outputs:\n" + outs;
	return out;
}

} // namespace ctl
