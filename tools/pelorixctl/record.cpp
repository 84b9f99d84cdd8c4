#include "record.h"

#include "text.h"

#include <string>
#include <vector>

#include <cstring>

namespace ctl {

namespace {


// Copies instead of casting the pointer, so p needs no alignment for T.
template <typename T>
T load(const unsigned char *p)
{
	T v;
	std::memcpy(&v, p, sizeof v);
	return v;
}

// The low sizeof(T) bytes of v.
template <typename T>
void store(unsigned char *p, uint64_t v)
{
	T t = T(v);
	std::memcpy(p, &t, sizeof t);
}

// A text that fills its field has no NUL; strnlen then stops at size and does not run into the
// next field.
std::string bounded_text(const unsigned char *p, size_t size)
{
	const char *s = reinterpret_cast<const char *>(p);
	return std::string(s, strnlen(s, size));
}

} // namespace

const char secret_mask[] = "********";

// Sizes other than 1, 2 and 4 are read as 8 bytes, so a field of 3 bytes would be read past its
// end.
uint64_t load_uint(const unsigned char *p, size_t size)
{
	switch (size) {
	case 1:
		return p[0];
	case 2:
		return load<uint16_t>(p);
	case 4:
		return load<uint32_t>(p);
	default:
		return load<uint64_t>(p);
	}
}

// Widening keeps the sign: the single byte 0xFF is -1 here and 255 in load_uint.
int64_t load_int(const unsigned char *p, size_t size)
{
	switch (size) {
	case 1:
		return load<int8_t>(p);
	case 2:
		return load<int16_t>(p);
	case 4:
		return load<int32_t>(p);
	default:
		return load<int64_t>(p);
	}
}

void store_uint(unsigned char *p, size_t size, uint64_t v)
{
	switch (size) {
	case 1:
		store<uint8_t>(p, v);
		break;
	case 2:
		store<uint16_t>(p, v);
		break;
	case 4:
		store<uint32_t>(p, v);
		break;
	default:
		store<uint64_t>(p, v);
	}
}

Value int_value(const unsigned char *p, size_t size, bool is_signed)
{
	return is_signed ? Value::of_signed(load_int(p, size)) : Value::of_unsigned(load_uint(p, size));
}

Value text_value(const unsigned char *p, size_t size, bool secret, const DecodeOptions &o)
{
	return Value::of_text(!secret || o.show_secrets || !*p ? bounded_text(p, size) : secret_mask);
}

namespace {

Value decode_field(const Field &f, const unsigned char *record, const DecodeOptions &o)
{
	const unsigned char *p = record + f.offset;
	switch (f.kind) {
	case FieldKind::Int: {
		Value v = int_value(p, f.size, f.is_signed);
		if (f.unit)
			v.note = f.unit;
		if (f.domain)
			if (const char *name = code_name(*f.domain, f.is_signed ? v.s : int64_t(v.u)))
				v.label = name;
		return v;
	}
	case FieldKind::Text:
	case FieldKind::Chars:
	case FieldKind::Secret:
		return text_value(p, f.size, f.kind == FieldKind::Secret, o);
	case FieldKind::Mac:
		return Value::of_text(mac_text(p));
	case FieldKind::MacText:
		return Value::of_text(mac_text_with_colons(bounded_text(p, f.size)));
	case FieldKind::Loss:
		return Value::of_signed(-int64_t(load_uint(p, f.size)));
	case FieldKind::Ipv4:
		return Value::of_text(ipv4_text(uint32_t(load_uint(p, 4))));
	case FieldKind::Records: {
		Value list = Value::array();
		for (size_t i = 0; i < f.count; i++)
			list.push(decode_record(*f.nested, p + i * f.nested->size, o));
		return list;
	}
	}
	return {};
}

} // namespace

Value decode_record(const RecordType &type, const unsigned char *bytes, const DecodeOptions &o)
{
	Value v = Value::object();
	for (const Field &f : type.fields)
		v.add(f.name, decode_field(f, bytes, o));
	return v;
}

// Compares all bytes of the record, those between fields included, so leftover padding also counts
// as not zero.
bool record_is_zero(const RecordType &type, const unsigned char *bytes)
{
	for (size_t i = 0; i < type.size; i++)
		if (bytes[i])
			return false;
	return true;
}

const Field *find_field(const RecordType &type, const std::string &name)
{
	for (const Field &f : type.fields)
		if (name == f.name)
			return &f;
	return nullptr;
}

namespace {

// Text and Secret keep the last byte for the NUL, Chars may fill the field: a size of 16 takes 15
// or 16 bytes.
size_t text_room(const Field &f) { return f.kind == FieldKind::Chars ? f.size : f.size - 1; }

std::string unknown_field(const RecordType &type, const std::string &name)
{
	std::vector<std::string> names;
	std::string list;
	for (const Field &g : type.fields) {
		names.push_back(g.name);
		list += (list.empty() ? "" : ", ") + std::string(g.name);
	}
	return refusal("FIELD", std::string("one of ") + type.name + "'s fields (" + list + ")", name) +
	       did_you_mean(name, names);
}

// What a refusal shows of the value given: a secret by its length only.
std::string shown_value(const Field &f, const std::string &text)
{
	return f.kind == FieldKind::Secret ? std::to_string(text.size()) + " bytes" : text;
}

} // namespace

// The limit comes from text_room, as does the check in encode_field, so the rule shown and the
// rule applied cannot drift apart.
std::string field_rule(const Field &f)
{
	switch (f.kind) {
	case FieldKind::Int:
		return f.domain ? domain_rule(*f.domain) : int_rule(f.size, f.is_signed);
	case FieldKind::Text:
	case FieldKind::Secret:
	case FieldKind::Chars:
		return "at most " + std::to_string(text_room(f)) + " bytes";
	case FieldKind::Mac:
		return mac_rule;
	case FieldKind::Ipv4:
		return ipv4_rule;
	default:
		return "only read, never written";
	}
}

std::string encode_field(const RecordType &type, unsigned char *bytes, const std::string &name,
			 const std::string &text)
{
	const Field *f = find_field(type, name);
	if (!f)
		return unknown_field(type, name);
	unsigned char *p = bytes + f->offset;
	bool ok = true;
	switch (f->kind) {
	case FieldKind::Int: {
		uint64_t v = 0;
		ok = parse_value(text, f->size, f->is_signed, f->domain, v).empty();
		if (ok)
			store_uint(p, f->size, v);
		break;
	}
	case FieldKind::Text:
	case FieldKind::Secret:
	case FieldKind::Chars:
		if (text.find('\0') != std::string::npos)
			return refusal(name, "a text without NUL bytes", shown_value(*f, text));
		if (f->kind == FieldKind::Secret && text == secret_mask)
			return refusal(name, "the secret itself, not the mask a read prints (--show-secrets prints it; "
					     "left out, the current one is kept)", text);
		ok = text.size() <= text_room(*f);
		if (ok) {
			std::memset(p, 0, f->size);
			std::memcpy(p, text.data(), text.size());
		}
		break;
	case FieldKind::Mac:
		ok = parse_mac(text, p).empty();
		break;
	case FieldKind::Ipv4: {
		uint32_t a = 0;
		ok = parse_ipv4(text, a).empty();
		if (ok)
			std::memcpy(p, &a, 4);
		break;
	}
	case FieldKind::MacText:
	case FieldKind::Loss:
	case FieldKind::Records:
		ok = false;
	}
	return ok ? "" : refusal(name, field_rule(*f), shown_value(*f, text));
}

// Fields are written one by one up to the first refusal, so the record may be half changed by then
// and must not be sent. A field given twice ends up with its last text.
std::string encode_fields(const RecordType &type, const std::vector<std::pair<std::string, std::string>> &fields,
			  unsigned char *bytes)
{
	for (const auto &[name, text] : fields)
		if (std::string why = encode_field(type, bytes, name, text); !why.empty())
			return why;
	return "";
}

} // namespace ctl
