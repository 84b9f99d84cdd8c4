#include "call.h"

#include "options.h"
#include "output.h"
#include "pelorix.h"
#include "rules.h"
#include "status.h"
#include "text.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace ctl {

namespace {

constexpr size_t mac_len = PELORIX_MAC_LEN;
// A survey count no driver reports: the list was left as the tool set it.
constexpr uint32_t survey_unset = UINT32_MAX;

// take does not check for the end, so callers ask more first. The arguments are held by reference
// and must outlive the cursor.
struct Cursor {
	const std::vector<std::string> &args;
	size_t at = 0;

	bool more() const { return at < args.size(); }
	const std::string &take() { return args[at++]; }
};

std::string text_slot(const Param &p, const std::string &text, Slot &s)
{
	if (text.find('\0') != std::string::npos)
		return refusal(param_usage(p), "a text without NUL bytes", text);
	if (p.secret && text == secret_mask)
		return refusal(param_usage(p), "the secret itself, not the mask a read prints (--show-secrets prints it)",
			       text);
	std::string passed = text;
	if (p.mac) {
		unsigned char mac[mac_len];
		if (!parse_mac(text, mac).empty())
			return refusal(param_usage(p), mac_rule, text);
		// The daemon's form: 12 upper-case digits.
		passed = hex_of(std::string(std::begin(mac), std::end(mac)));
		std::ranges::transform(passed, passed.begin(), [](unsigned char c) { return std::toupper(c); });
	}
	s.bytes.assign(passed.begin(), passed.end());
	s.bytes.push_back('\0');
	return "";
}

enum class Twin { none, name, hex };

struct Member {
	std::string name;
	std::string text;
	Twin twin;
};

// A field given by name and text: NAME_hex sets NAME from its bytes in
// hex, NAME_name (as --json prints an enum's code name) from the name.
std::string field_member(const RecordType &type, const std::string &name, const std::string &text, Member &m)
{
	m = {name, text, Twin::none};
	if (find_field(type, name))
		return "";
	for (auto [suffix, twin] : {std::pair{name_suffix, Twin::name}, std::pair{hex_suffix, Twin::hex}})
		if (name.ends_with(suffix)) {
			m.name.resize(name.size() - std::strlen(suffix));
			m.twin = twin;
		}
	if (m.twin != Twin::hex || from_hex_text(text, m.text))
		return "";
	return refusal(name, "an even number of hex digits", text);
}

// A JSON member as the text FIELD=VALUE would carry: integers, texts,
// true/false as 1/0.
std::string json_member(const RecordType &type, const cJSON *m, Member &out)
{
	out = {m->string, "", Twin::none};
	if (cJSON_IsString(m))
		return field_member(type, m->string, m->valuestring, out);
	if (cJSON_IsBool(m)) {
		out.text = cJSON_IsTrue(m) ? "1" : "0";
		return "";
	}
	// Doubles hold integers exactly up to 2^53; larger ones come as texts.
	constexpr double exact_limit = 9007199254740992.0;
	if (cJSON_IsNumber(m) && m->valuedouble == std::floor(m->valuedouble) && std::fabs(m->valuedouble) <= exact_limit) {
		out.text = std::to_string(int64_t(m->valuedouble));
		return "";
	}
	std::unique_ptr<char, decltype(&cJSON_free)> got(cJSON_PrintUnformatted(m), cJSON_free);
	return refusal(out.name, "an integer, a text or true/false (large integers as texts)", got ? got.get() : "");
}

// The member whose text holds an escaped NUL, which the parser would end
// the text at; "" when none does. Strings alternate with what follows a
// name, so the last name before the text is its member's.
std::string member_with_nul(const std::string &json)
{
	std::string member, token;
	for (size_t i = 0; i < json.size(); i++) {
		if (json[i] != '"')
			continue;
		bool nul = false;
		size_t start = ++i;
		for (; i < json.size() && json[i] != '"'; i++)
			if (json[i] == '\\') {
				nul = nul || json.compare(i + 1, 5, "u0000") == 0;
				i++;
			}
		token = json.substr(start, i - start);
		size_t next = json.find_first_not_of(" \t\r\n", i + 1);
		bool is_name = next != std::string::npos && json[next] == ':';
		if (is_name)
			member = token;
		if (nul)
			return is_name ? token : member;
	}
	return "";
}

// Whether a member and its twin set the same value: a code's number and
// its name, or a text as --json prints it (U+FFFD for stray bytes) and its
// bytes.
bool twins_agree(const RecordType &type, const Member &plain, const Member &twin)
{
	if (twin.twin == Twin::hex)
		return plain.text == twin.text || plain.text == json_text(twin.text);
	std::vector<unsigned char> a(type.size), b(type.size);
	return encode_field(type, a.data(), plain.name, plain.text).empty() &&
	       encode_field(type, b.data(), twin.name, twin.text).empty() && a == b;
}

// NAME and its twin, both given, must agree: a twin left as a read
// printed it never undoes an edited NAME. Then one of them stands for
// both: the bytes of NAME_hex, the number of NAME.
std::string merge_twins(const RecordType &type, std::vector<Member> &members)
{
	for (const Member &t : members)
		for (Member &p : members) {
			if (t.twin == Twin::none || p.twin != Twin::none || p.name != t.name)
				continue;
			const char *suffix = t.twin == Twin::hex ? hex_suffix : name_suffix;
			if (!twins_agree(type, p, t))
				return refusal(t.name + suffix, "what " + t.name + " gives (" + p.text + "), or left out",
					       t.twin == Twin::hex ? hex_of(t.text) : t.text);
			if (t.twin == Twin::hex)
				p.text = t.text;
		}
	std::erase_if(members, [&](const Member &t) {
		return t.twin != Twin::none && std::any_of(members.begin(), members.end(), [&](const Member &p) {
			       return p.twin == Twin::none && p.name == t.name;
		       });
	});
	return "";
}

std::string json_members(const RecordType &type, const std::string &json, std::vector<Member> &members)
{
	std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_ParseWithOpts(json.c_str(), nullptr, true), cJSON_Delete);
	if (!root || !cJSON_IsObject(root.get()))
		return refusal(type.name, "FIELD=VALUE pairs or one JSON object", json);
	if (std::string member = member_with_nul(json); !member.empty())
		return refusal(member, "a text without NUL bytes", "\\u0000");
	for (const cJSON *m = root->child; m; m = m->next) {
		Member got;
		if (std::string why = json_member(type, m, got); !why.empty())
			return why;
		members.push_back(std::move(got));
	}
	return "";
}

std::string record_slot(const Param &p, Cursor &c, Slot &s)
{
	s.bytes.assign(p.record->size, 0);
	std::vector<Member> members;
	if (c.more() && c.args[c.at].starts_with("{"))
		if (std::string why = json_members(*p.record, c.take(), members); !why.empty())
			return why;
	while (c.more() && c.args[c.at].find('=') != std::string::npos) {
		const std::string &pair = c.take();
		size_t eq = pair.find('=');
		Member m;
		if (std::string why = field_member(*p.record, pair.substr(0, eq), pair.substr(eq + 1), m); !why.empty())
			return why;
		members.push_back(std::move(m));
	}
	if (std::string why = merge_twins(*p.record, members); !why.empty())
		return why;
	for (const Member &m : members)
		s.fields.emplace_back(m.name, m.text);
	if (std::string why = write_forms(*p.record, s.fields); !why.empty())
		return why;
	return encode_fields(*p.record, s.fields, s.bytes.data());
}

std::string macs_slot(Cursor &c, Slot &s)
{
	// Takes all remaining arguments, so no later parameter can get one. Two addresses leave 2 *
	// mac_len bytes, from which a following Count works out 2.
	while (c.more()) {
		unsigned char mac[mac_len];
		const std::string &text = c.take();
		if (!parse_mac(text, mac).empty())
			return refusal("MAC", mac_rule, text);
		s.bytes.insert(s.bytes.end(), mac, mac + mac_len);
	}
	return "";
}

// Room for what the library writes through an output parameter.
size_t output_size(const Param &p)
{
	switch (p.kind) {
	case ParamKind::OutRecord:
		return p.record->size;
	case ParamKind::OutArray:
		// Here size counts items, as it does for OutMacs; for OutText it counts bytes.
		return p.record->size * p.size;
	case ParamKind::OutMacs:
		return mac_len * p.size;
	case ParamKind::OutText:
		return p.size;
	case ParamKind::OutMac:
		return mac_len;
	default:
		return p.c_size;
	}
}

// Parameters that take exactly one argument; records and MAC lists take
// what is there, the rest none.
bool takes_one_argument(ParamKind k)
{
	return k == ParamKind::Int || k == ParamKind::Text || k == ParamKind::Mac || k == ParamKind::Ipv4;
}

} // namespace

std::string param_rule(const Param &p)
{
	switch (p.kind) {
	case ParamKind::Int:
		return p.domain ? domain_rule(*p.domain) : int_rule(p.c_size, p.c_signed);
	case ParamKind::Mac:
		return mac_rule;
	case ParamKind::Ipv4:
		return ipv4_rule;
	case ParamKind::Text:
		return p.mac ? mac_rule : "a text";
	default:
		return "a text";
	}
}

namespace {

std::string input_slot(const Op &op, size_t i, Cursor &c, std::vector<Slot> &slots)
{
	const Param &p = op.params[i];
	Slot &s = slots[i];
	// Has to come before the refusal below: a getter's missing argument is marked as left out,
	// while for other parameters it is an error.
	if (takes_one_argument(p.kind) && !c.more() && p.getter) {
		s.left_out = true;
		return "";
	}
	if (takes_one_argument(p.kind) && !c.more())
		return refusal(param_usage(p), param_rule(p), "nothing");
	switch (p.kind) {
	case ParamKind::Int: {
		const std::string &text = c.take();
		std::string rule = parse_value(text, p.c_size, p.c_signed, p.domain, s.integer);
		return rule.empty() ? "" : refusal(param_usage(p), rule, text);
	}
	case ParamKind::Text:
		return text_slot(p, c.take(), s);
	case ParamKind::Mac: {
		s.bytes.resize(mac_len);
		const std::string &text = c.take();
		return parse_mac(text, s.bytes.data()).empty() ? "" : refusal(param_usage(p), mac_rule, text);
	}
	case ParamKind::Ipv4: {
		uint32_t a = 0;
		const std::string &text = c.take();
		std::string rule = parse_ipv4(text, a);
		s.integer = a;
		return rule.empty() ? "" : refusal(param_usage(p), rule, text);
	}
	case ParamKind::Record:
		return record_slot(p, c, s);
	case ParamKind::Macs:
		return macs_slot(c, s);
	case ParamKind::Count:
		// Count and SizeOf look back at the slot before them, so they cannot come first and rely
		// on prepare filling the slots in order. After a text, SizeOf includes the terminator:
		// "abc" gives 4.
		s.integer = slots[i - 1].bytes.size() / mac_len;
		return "";
	case ParamKind::Fixed:
		s.integer = p.fixed;
		return "";
	case ParamKind::SizeOf:
		s.integer = slots[i - 1].bytes.size();
		return "";
	case ParamKind::OutSurvey: {
		// The marker is what later tells a refused scan from a survey, since the library leaves
		// the list alone in the first case.
		SiteSurveyList unset{survey_unset, nullptr};
		const unsigned char *b = reinterpret_cast<const unsigned char *>(&unset);
		s.bytes.assign(b, b + sizeof unset);
		return "";
	}
	default:
		// At least one byte, so that the library gets a real pointer even for a size of 0. The
		// zeros make whatever it does not write decode as zero.
		s.bytes.assign(std::max<size_t>(output_size(p), 1), 0);
		return "";
	}
}

// How many items the library says it filled into the array at i, within
// the room the tool gave it; the count is the parameter after the array.
uint64_t filled(const Call &call, size_t i)
{
	const Param &count = call.op->params[i + 1];
	uint64_t n = load_uint(call.slots[i + 1].bytes.data(), count.c_size);
	// A reported count of 70 for an array of 64 gives 64, which keeps the decoders inside the
	// slot.
	return std::min<uint64_t>(n, call.op->params[i].size);
}

Value array_value(const Param &p, const Slot &s, uint64_t n, const DecodeOptions &o)
{
	Value list = Value::array();
	for (uint64_t i = 0; i < n; i++) {
		const unsigned char *rec = s.bytes.data() + i * p.record->size;
		if (p.sparse && record_is_zero(*p.record, rec))
			continue;
		Value v = decode_record(*p.record, rec, o);
		if (p.sparse) {
			// Slots 0-14 hold the 2.4 GHz neighbours, 15-29 the 5 GHz ones.
			const char *band = i < PELORIX_ADJ_WIFI_PER_BAND ? "2.4ghz" : "5ghz";
			v.members.insert(v.members.begin(), {"band", Value::of_text(band)});
			v.members.insert(v.members.begin(), {"slot", Value::of_unsigned(i)});
		}
		list.push(std::move(v));
	}
	return list;
}

// What the library left in a site survey's list: a count and heap entries.
// Empty when the slot was never set up (an earlier argument was refused).
SiteSurveyList survey_list(const Slot &s)
{
	// Starting from zeros gives null entries for a slot that was never set up, which both the loop
	// in survey_value and the free in ~Call accept. The bytes are copied because the slot is a
	// plain byte vector.
	SiteSurveyList list{};
	if (s.bytes.size() >= sizeof list)
		std::memcpy(&list, s.bytes.data(), sizeof list);
	return list;
}

// A survey list the library never wrote: the driver refused the scan,
// whatever the result says.
bool survey_untouched(const Call &call)
{
	for (size_t i = 0; i < call.op->params.size(); i++)
		if (call.op->params[i].kind == ParamKind::OutSurvey && survey_list(call.slots[i]).count == survey_unset)
			return true;
	return false;
}

Value survey_value(const Param &p, const Slot &s, const DecodeOptions &o)
{
	SiteSurveyList list = survey_list(s);
	Value v = Value::array();
	// Null entries or the marker count give an empty array, so the marker is never taken for a
	// length.
	for (uint32_t i = 0; list.entries && list.count != survey_unset && i < list.count; i++)
		v.push(decode_record(*p.record, reinterpret_cast<const unsigned char *>(&list.entries[i]), o));
	return v;
}

Value output_value(const Call &call, size_t i, const DecodeOptions &o)
{
	const Param &p = call.op->params[i];
	const Slot &s = call.slots[i];
	const unsigned char *b = s.bytes.data();
	switch (p.kind) {
	case ParamKind::OutRecord:
		return decode_record(*p.record, b, o);
	case ParamKind::OutArray:
		return array_value(p, s, filled(call, i), o);
	case ParamKind::OutMacs: {
		Value list = Value::array();
		for (uint64_t k = 0, n = filled(call, i); k < n; k++)
			list.push(Value::of_text(mac_text(b + k * mac_len)));
		return list;
	}
	case ParamKind::OutCount: {
		Value v = int_value(b, p.c_size, p.c_signed);
		if (p.sparse)
			v.note = "15 plus the 5 GHz neighbours: the 2.4 GHz slots count whether filled or not";
		return v;
	}
	case ParamKind::OutInt: {
		Value v = int_value(b, p.c_size, p.c_signed);
		if (p.domain)
			if (const char *name = code_name(*p.domain, p.c_signed ? v.s : int64_t(v.u)))
				v.label = name;
		return v;
	}
	case ParamKind::OutText: {
		Value v = text_value(b, p.size, p.secret, o);
		if (p.mac)
			v.text = mac_text_with_colons(v.text);
		return v;
	}
	case ParamKind::OutMac:
		return Value::of_text(mac_text(b));
	case ParamKind::OutIpv4:
		return Value::of_text(ipv4_text(uint32_t(load_uint(b, 4))));
	case ParamKind::OutSurvey:
		return survey_value(p, s, o);
	default:
		return {};
	}
}

} // namespace

Call::~Call()
{
	// op stays null until prepare has run, and such a Call owns nothing.
	if (!op)
		return;
	for (size_t i = 0; i < op->params.size() && i < slots.size(); i++) {
		if (op->params[i].kind != ParamKind::OutSurvey)
			continue;
		// The entries come from the library's heap allocation and not from the slot, so clearing
		// the slots would not release them. A list that was never filled has null entries, which
		// free ignores.
		std::free(survey_list(slots[i]).entries);
	}
}

std::string prepare(const Op &op, const std::vector<std::string> &args, Call &call)
{
	// Set before any argument is read, so that after an early refusal ~Call still finds a slot for
	// each parameter. The operation is kept by pointer and must outlive the call.
	call.op = &op;
	call.slots.assign(op.params.size(), Slot{});
	Cursor c{args};
	for (size_t i = 0; i < op.params.size(); i++) {
		// Every refusal names its argument or field itself.
		if (std::string why = input_slot(op, i, c, call.slots); !why.empty())
			return why;
	}
	// An empty text means success. Leftover arguments are refused, so a mistyped one is not
	// silently ignored.
	if (!c.more())
		return "";
	const std::string &extra = c.args[c.at];
	return "unexpected argument '" + extra + "'" + (is_option(extra) ? " (options go before the operation)" : "");
}

bool failed(const Call &call, const Returned &r)
{
	switch (call.op->result) {
	case ResultKind::Status:
		return r.u != 0;
	case ResultKind::NonNegative:
		// A refused scan may return a positive status such as 255, which by itself looks like a
		// data length; only the untouched list gives it away.
		return (r.is_signed && r.s < 0) || survey_untouched(call);
	default:
		return false;
	}
}

Value decode(const Call &call, const Returned &r, const DecodeOptions &o)
{
	const Op &op = *call.op;
	Value v = Value::object();
	v.add("operation", Value::of_text(op.name));
	const char *label = result_label(op.result);
	if (r.has_text)
		v.add(label, r.text_null ? Value{} : Value::of_text(r.text));
	else if (r.has_value) {
		Value result = r.is_signed ? Value::of_signed(r.s) : Value::of_unsigned(r.u);
		if (const char *meaning = result_meaning(op.name); meaning && op.result != ResultKind::Status)
			result.note = meaning;
		v.add(label, std::move(result));
	}
	if (op.result == ResultKind::Status)
		v.add("status_name", Value::of_text(status_name(op.family, status_code(r)).name));
	// After a failure the outputs are left out, so the zeros and the marker set by prepare are not
	// shown as results.
	if (failed(call, r))
		return v;
	for (size_t i = 0; i < op.params.size(); i++)
		if (is_output(op.params[i].kind))
			v.add(op.params[i].name, output_value(call, i, o));
	return v;
}

} // namespace ctl
