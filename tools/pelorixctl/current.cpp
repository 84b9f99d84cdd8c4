#include "current.h"

#include "rules.h"
#include "status.h"
#include "text.h"

#include <algorithm>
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

// A field given that the setter only reads must say what the getter read.
std::string read_only_given(const Op &setter, const Param &p, const Slot &slot, const unsigned char *read,
			    const unsigned char *record)
{
	for (const auto &[name, text] : slot.fields) {
		const Field *f = find_field(*p.record, name);
		if (writes_field(setter, name, record) || !std::memcmp(read + f->offset, record + f->offset, f->size))
			continue;
		return refusal(name, std::string("only read, never written by ") + setter.name + ": what " + p.getter +
					     " reads, or left out",
			       text);
	}
	return "";
}

// Given as read, a code reads give for several keeps what is there: 3
// reads for every WPA kind, and written would put WPA-PSK over WPA2-PSK.
bool given_as_read_keeps(const RecordType &type, const Field &f, const unsigned char *record,
			 const unsigned char *read)
{
	int64_t value = int64_t(load_uint(record + f.offset, f.size));
	return reads_as(type, f, record, read) && read_for_several(*f.domain, value);
}

Completion keep_record(const Library &lib, Call &call, const Param &p, Slot &slot, std::string &why)
{
	std::string key;
	if (!key_text(call, p, slot, key)) {
		why = refusal(p.key, std::string("needed to read the current record with ") + p.getter +
				     " (--replace sends only the fields given, the rest 0)", "nothing");
		return Completion::refused;
	}
	const Op *getter = find_op(p.getter);
	std::vector<unsigned char> record;
	if (Completion c = read_current(lib, *getter, key, record, why); c != Completion::ready)
		return c;
	if (record.size() != p.record->size) {
		why = std::string(p.getter) + " reads no " + p.record->name;
		return Completion::unreadable;
	}
	const std::string read_at = std::string(p.getter) + " " + key;
	if (record_is_zero(*p.record, record.data())) {
		why = "cannot keep the fields not given: " + read_at +
		      " read an empty record (a read that timed out); nothing written";
		return Completion::unreadable;
	}
	const std::vector<unsigned char> read = record;
	if (why = encode_fields(*p.record, slot.fields, record.data()); !why.empty())
		return Completion::refused;
	if (why = read_only_given(*call.op, p, slot, read.data(), record.data()); !why.empty())
		return Completion::refused;
	std::set<std::string> given = given_names(slot);
	if (why = check_rules(*call.op, *p.record, record.data(), given, false); !why.empty())
		return Completion::refused;
	if (why = check_kept(*call.op, *p.record, record.data(), given); !why.empty()) {
		why = "cannot keep the fields not given as " + read_at + " read them: " + why +
		      " (a field the daemon left out, or a read that timed out, reads as empty or 0); nothing written";
		return Completion::unreadable;
	}
	// Written again, a record can still change: an inactive device reads
	// access 0, which a write takes as "block".
	if (std::all_of(p.record->fields.begin(), p.record->fields.end(),
			[&](const Field &f) { return reads_as(*p.record, f, record.data(), read.data()); })) {
		why = "nothing to change: every field given is what " + read_at + " reads; nothing written (--replace "
		      "writes it as given)";
		return Completion::unchanged;
	}
	for (const Field &f : p.record->fields)
		if (f.zero_keeps && (!given.count(f.name) || given_as_read_keeps(*p.record, f, record.data(), read.data())))
			std::memset(record.data() + f.offset, 0, f.size);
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
		if (call.slots[i].left_out)
			return refusal(param_usage(p), param_rule(p), "nothing");
		if (p.kind != ParamKind::Record)
			continue;
		for (const auto &field : call.slots[i].fields)
			if (!writes_field(*call.op, field.first, call.slots[i].bytes.data()))
				return refusal(field.first,
					       std::string("only read, never written by ") + call.op->name +
						       " (without --replace it may repeat what " + p.getter + " reads)",
					       field.second);
		if (std::string why = check_rules(*call.op, *p.record, call.slots[i].bytes.data(),
						  given_names(call.slots[i]), true);
		    !why.empty())
			return why;
	}
	return "";
}

} // namespace ctl
