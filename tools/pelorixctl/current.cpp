/*
 * Completes a setter's call before it is sent, so that values not given are either read from the
 * router or refused. keep_fields runs the getter named by a parameter, lays the given fields over
 * the record it read, checks the rules and only then replaces the slot's bytes; a plain argument
 * left out takes the matching output. check_replaced is the other path: it runs no getter and
 * checks the slots as they are. Both need a prepared call, with one slot per parameter at the same
 * index.
 */
#include "current.h"

#include "rules.h"
#include "status.h"
#include "text.h"

#include <cstring>
#include <set>

namespace ctl {

namespace {

std::set<std::string> given_names(const Slot &s)
{
	std::set<std::string> names;
	for (const auto &field : s.fields)
		names.insert(field.first);
	return names;
}

// The text that names the record for its getter: a parameter of the
// setter, else the field given.
bool key_text(const Call &call, const Param &record, const Slot &slot, std::string &text)
{
	// An Int parameter of the setter named like the key wins over a field of that name.
	const Op &op = *call.op;
	for (size_t i = 0; i < op.params.size(); i++)
		if (op.params[i].kind == ParamKind::Int && std::strcmp(op.params[i].name, record.key) == 0) {
			text = std::to_string(call.slots[i].integer);
			return true;
		}
	// Searched from the end, so a field given twice yields its last value: idx=1 idx=2 reads
	// record 2.
	for (auto f = slot.fields.rbegin(); f != slot.fields.rend(); ++f)
		if (f->first == record.key) {
			text = f->second;
			return true;
		}
	return false;
}

std::string read_failure(const Op &getter, const std::string &key, const Returned &r)
{
	std::string at = std::string(getter.name) + (key.empty() ? "" : " " + key) + " failed, ";
	// Only a Status result has a name and meaning to look up; other kinds show the bare signed
	// number.
	std::string what = getter.result == ResultKind::Status
		? "status " + std::to_string(status_code(r)) + " " + op_status(getter.name, getter.family, status_code(r)).name +
			  " (" + op_status(getter.name, getter.family, status_code(r)).meaning + ")"
		: "result " + std::to_string(r.s);
	return "cannot read the current values to keep those not given: " + at + what +
	       "; --replace sends only the fields given, the rest 0";
}

// Runs a getter in this process, as the setter after it will run: its
// outputs are left in read.
Completion run_getter(const Library &lib, const Op &getter, const std::vector<std::string> &args, Call &read,
		      std::string &why)
{
	void *fn = lib.symbol(getter.name);
	// A missing getter is no fault of the command line, so it counts as unreadable, not refused.
	if (!fn) {
		why = std::string("the library has no ") + getter.name + " to read the current values";
		return Completion::unreadable;
	}
	if (why = prepare(getter, args, read); !why.empty())
		return Completion::refused;
	Returned r = getter.invoke(fn, read.slots);
	if (!failed(read, r))
		return Completion::ready;
	why = read_failure(getter, args.empty() ? "" : args[0], r);
	return Completion::unreadable;
}

// The getter's record, as it read it.
Completion read_current(const Library &lib, const Op &getter, const std::string &key, std::vector<unsigned char> &out,
			std::string &why)
{
	// read is destroyed on return and frees what the library allocated, so the record's bytes are
	// copied out before that. A getter with no OutRecord leaves out as it was.
	Call read;
	if (Completion c = run_getter(lib, getter, {key}, read, why); c != Completion::ready)
		return c;
	for (size_t i = 0; i < getter.params.size(); i++)
		if (getter.params[i].kind == ParamKind::OutRecord)
			out = read.slots[i].bytes;
	return Completion::ready;
}

Completion keep_record(const Library &lib, Call &call, const Param &p, Slot &slot, std::string &why)
{
	std::string key;
	if (!key_text(call, p, slot, key)) {
		why = refusal(p.key, std::string("needed to read the current record with ") + p.getter +
				     " (--replace sends only the fields given, the rest 0)", "nothing");
		return Completion::refused;
	}
	// The result is used without a null test: the getter must be in the catalog, which getter_fits
	// checks for each kept parameter.
	const Op *getter = find_op(p.getter);
	std::vector<unsigned char> record;
	if (Completion c = read_current(lib, *getter, key, record, why); c != Completion::ready)
		return c;
	// Also catches a getter that filled in no record, since the vector is then still empty.
	if (record.size() != p.record->size) {
		why = std::string(p.getter) + " reads no " + p.record->name;
		return Completion::unreadable;
	}
	// Written over the bytes just read, so every field not given keeps its current value.
	if (why = encode_fields(*p.record, slot.fields, record.data()); !why.empty())
		return Completion::refused;
	std::set<std::string> given = given_names(slot);
	if (why = check_rules(*call.op, *p.record, record.data(), given, false); !why.empty())
		return Completion::refused;
	// These fields go out as 0 unless given. They are cleared after check_rules, so the rules
	// still judge the value that was read.
	for (const Field &f : p.record->fields)
		if (f.zero_keeps && !given.count(f.name))
			std::memset(record.data() + f.offset, 0, f.size);
	// The slot changes only here, after every check, so a refusal leaves it as prepared.
	slot.bytes = std::move(record);
	return Completion::ready;
}

// An argument left out takes the value its getter's output of that name
// holds now.
Completion keep_argument(const Library &lib, const Param &p, Slot &slot, std::string &why)
{
	const Op *getter = find_op(p.getter);
	Call read;
	if (Completion c = run_getter(lib, *getter, {}, read, why); c != Completion::ready)
		return c;
	for (size_t i = 0; i < getter->params.size(); i++) {
		if (std::strcmp(getter->params[i].name, p.key) != 0)
			continue;
		const std::vector<unsigned char> &b = read.slots[i].bytes;
		if (p.kind == ParamKind::Ipv4) {
			slot.integer = load_uint(b.data(), 4);
		} else {
			// The text may fill its buffer without a terminator, so the search stops at the
			// buffer's end and one is added. A 16-byte buffer holding "lan" gives 4 bytes.
			slot.bytes.assign(b.begin(), b.begin() + strnlen(reinterpret_cast<const char *>(b.data()), b.size()));
			slot.bytes.push_back('\0');
		}
		return Completion::ready;
	}
	why = std::string(getter->name) + " reads no " + p.key;
	return Completion::unreadable;
}

} // namespace

// Stops at the first parameter that fails, with the reason in why; slots before it may already be
// completed. A record with a getter is read even when all its fields are given, while other
// arguments are read only when left out.
Completion keep_fields(const Library &lib, Call &call, std::string &why)
{
	for (size_t i = 0; i < call.op->params.size(); i++) {
		const Param &p = call.op->params[i];
		if (!p.getter)
			continue;
		Completion c = Completion::ready;
		if (p.kind == ParamKind::Record)
			c = keep_record(lib, call, p, call.slots[i], why);
		else if (call.slots[i].left_out)
			c = keep_argument(lib, p, call.slots[i], why);
		if (c != Completion::ready)
			return c;
	}
	return Completion::ready;
}

std::string check_replaced(const Call &call)
{
	for (size_t i = 0; i < call.op->params.size(); i++) {
		const Param &p = call.op->params[i];
		// No getter runs on this path, so there is nothing to fill the argument with.
		if (call.slots[i].left_out)
			return refusal(param_usage(p), param_rule(p), "nothing");
		if (p.kind != ParamKind::Record)
			continue;
		if (std::string why = check_rules(*call.op, *p.record, call.slots[i].bytes.data(),
						  given_names(call.slots[i]), true);
		    !why.empty())
			return why;
	}
	return "";
}

} // namespace ctl
