#include "record.h"

#include "text.h"

#include <cstring>

namespace ctl {

namespace {

constexpr const char *kHidden = "********";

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
	case 2: {
		uint16_t v;
		std::memcpy(&v, p, 2);
		return v;
	}
	case 4: {
		uint32_t v;
		std::memcpy(&v, p, 4);
		return v;
	}
	default: {
		uint64_t v;
		std::memcpy(&v, p, 8);
		return v;
	}
	}
}

int64_t load_int(const unsigned char *p, size_t size)
{
	switch (size) {
	case 1:
		return int8_t(p[0]);
	case 2:
		return int16_t(load_uint(p, 2));
	case 4:
		return int32_t(load_uint(p, 4));
	default:
		return int64_t(load_uint(p, 8));
	}
}

void store_uint(unsigned char *p, size_t size, uint64_t v)
{
	uint8_t b = uint8_t(v);
	uint16_t h = uint16_t(v);
	uint32_t w = uint32_t(v);
	switch (size) {
	case 1:
		std::memcpy(p, &b, 1);
		break;
	case 2:
		std::memcpy(p, &h, 2);
		break;
	case 4:
		std::memcpy(p, &w, 4);
		break;
	default:
		std::memcpy(p, &v, 8);
	}
}

Value int_value(const unsigned char *p, size_t size, bool is_signed)
{
	return is_signed ? Value::of_signed(load_int(p, size)) : Value::of_unsigned(load_uint(p, size));
}

Value text_value(const unsigned char *p, size_t size, bool secret, const DecodeOptions &o)
{
	return Value::of_text(!secret || o.show_secrets || !*p ? bounded_text(p, size) : kHidden);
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
	if (!f)
		return "no field '" + name + "' in " + type.name;
	unsigned char *p = bytes + f->offset;
	std::string why;
	switch (f->kind) {
	case FieldKind::Int: {
		uint64_t v = 0;
		why = parse_int(text, f->size, f->is_signed, v);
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
	case FieldKind::Records:
		return name + ": nested records cannot be set";
	}
	return why.empty() ? "" : name + ": " + why;
}

} // namespace ctl
