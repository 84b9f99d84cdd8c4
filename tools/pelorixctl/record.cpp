#include "record.h"

#include "text.h"

#include <cstring>

namespace ctl {

namespace {

constexpr const char *hidden_text = "********";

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

std::string bounded_text(const unsigned char *p, size_t size)
{
	const char *s = reinterpret_cast<const char *>(p);
	return std::string(s, strnlen(s, size));
}

} // namespace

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
	return Value::of_text(!secret || o.show_secrets || !*p ? bounded_text(p, size) : hidden_text);
}

namespace {

Value decode_field(const Field &f, const unsigned char *record, const DecodeOptions &o)
{
	const unsigned char *p = record + f.offset;
	switch (f.kind) {
	case FieldKind::Int:
		return int_value(p, f.size, f.is_signed);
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

bool record_is_zero(const RecordType &type, const unsigned char *bytes)
{
	for (size_t i = 0; i < type.size; i++)
		if (bytes[i])
			return false;
	return true;
}

namespace {

const Field *find_field(const RecordType &type, const std::string &name)
{
	for (const Field &f : type.fields)
		if (name == f.name)
			return &f;
	return nullptr;
}

} // namespace

std::string encode_field(const RecordType &type, unsigned char *bytes, const std::string &name,
			 const std::string &text)
{
	const Field *f = find_field(type, name);
	if (!f) {
		std::string names;
		for (const Field &g : type.fields)
			names += (names.empty() ? "" : ", ") + std::string(g.name);
		return "no field '" + name + "' in " + type.name + " (its fields: " + names + ")";
	}
	unsigned char *p = bytes + f->offset;
	std::string why;
	switch (f->kind) {
	case FieldKind::Int: {
		uint64_t v = 0;
		why = parse_int(text, f->size, f->is_signed, v);
		if (why.empty() && f->domain)
			why = check_domain(*f->domain, v, f->is_signed, text);
		if (why.empty())
			store_uint(p, f->size, v);
		break;
	}
	case FieldKind::Text:
	case FieldKind::Secret:
	case FieldKind::Chars: {
		size_t room = f->kind == FieldKind::Chars ? f->size : f->size - 1;
		if (text.size() > room)
			return name + ": longer than " + std::to_string(room) + " bytes";
		std::memset(p, 0, f->size);
		std::memcpy(p, text.data(), text.size());
		break;
	}
	case FieldKind::Mac:
		why = parse_mac(text, p);
		break;
	case FieldKind::Ipv4: {
		uint32_t a = 0;
		why = parse_ipv4(text, a);
		if (why.empty())
			std::memcpy(p, &a, 4);
		break;
	}
	case FieldKind::MacText:
	case FieldKind::Loss:
	case FieldKind::Records:
		return name + ": is only read";
	}
	return why.empty() ? "" : name + ": " + why;
}

} // namespace ctl
