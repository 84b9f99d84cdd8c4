// Field tables of the records the library reads and fills: one table per
// record type, naming each field with its offset, width and kind. Decoding
// and encoding walk these tables, so no operation prints by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "domain.h"
#include "value.h"

namespace ctl {

enum class FieldKind {
	Int,     // little-endian integer of 1, 2, 4 or 8 bytes
	Text,    // NUL-terminated text in a fixed buffer
	Chars,   // NUL-padded text that may fill its buffer without a NUL
	Secret,  // text shown only with --show-secrets
	Mac,     // 6 raw bytes
	MacText, // a MAC as 12 hex digits of text, printed with colons
	Loss,    // unsigned |rssi|, printed as the signal it is: minus that, in dBm
	Ipv4,    // 4 bytes in network order
	Records, // an array of nested records
};

struct RecordType;

struct Field {
	const char *name;
	size_t offset;
	size_t size;
	FieldKind kind;
	bool is_signed;
	const RecordType *nested; // FieldKind::Records
	size_t count;             // FieldKind::Records
	const Domain *domain = nullptr; // Int: what a write may hold
	// A value read means something else on write (dBm for a level, one
	// code for several kinds): a kept record writes 0 here, which leaves
	// the setting as it is.
	bool zero_keeps = false;
	const char *unit = nullptr; // Int: what the figure counts, printed after it
};

struct RecordType {
	const char *name;
	size_t size;
	std::vector<Field> fields;
};

struct DecodeOptions {
	bool show_secrets = false;
};

template <typename T>
RecordType record_type(const char *name, std::initializer_list<Field> fields)
{
	return RecordType{name, sizeof(T), fields};
}

template <typename M>
constexpr bool is_signed_member()
{
	return std::is_signed_v<std::remove_all_extents_t<M>>;
}

// FIELD(Type, member, Kind): offset, width and signedness from the header's
// declaration, so a table cannot drift from the record it describes.
#define FIELD(T, m, kind)                                                                \
	::ctl::Field                                                                     \
	{                                                                                \
		#m, offsetof(T, m), sizeof(static_cast<T *>(nullptr)->m), ::ctl::FieldKind::kind, \
			::ctl::is_signed_member<decltype(T::m)>(), nullptr, 0                    \
	}
// FIELD_IN(Type, member, Kind, domain): a field whose writes are checked.
#define FIELD_IN(T, m, kind, dom)                                                        \
	::ctl::Field                                                                     \
	{                                                                                \
		#m, offsetof(T, m), sizeof(static_cast<T *>(nullptr)->m), ::ctl::FieldKind::kind, \
			::ctl::is_signed_member<decltype(T::m)>(), nullptr, 0, &(dom)            \
	}
// FIELD_KEPT_BY_ZERO(Type, member, Kind, domain): checked, and written as
// 0 when a kept record does not give it.
#define FIELD_KEPT_BY_ZERO(T, m, kind, dom)                                              \
	::ctl::Field                                                                     \
	{                                                                                \
		#m, offsetof(T, m), sizeof(static_cast<T *>(nullptr)->m), ::ctl::FieldKind::kind, \
			::ctl::is_signed_member<decltype(T::m)>(), nullptr, 0, &(dom), true      \
	}
// FIELD_UNIT(Type, member, unit): an integer that counts unit.
#define FIELD_UNIT(T, m, u)                                                              \
	::ctl::Field                                                                     \
	{                                                                                \
		#m, offsetof(T, m), sizeof(static_cast<T *>(nullptr)->m), ::ctl::FieldKind::Int, \
			::ctl::is_signed_member<decltype(T::m)>(), nullptr, 0, nullptr, false, (u) \
	}
#define RECORDS(T, m, type, n)                                                           \
	::ctl::Field                                                                     \
	{                                                                                \
		#m, offsetof(T, m), sizeof(static_cast<T *>(nullptr)->m), ::ctl::FieldKind::Records, \
			false, &(type), (n)                                                      \
	}

// Integers of 1, 2, 4 or 8 bytes in host order.
uint64_t load_uint(const unsigned char *p, size_t size);
int64_t load_int(const unsigned char *p, size_t size);
void store_uint(unsigned char *p, size_t size, uint64_t v);

// An integer of size bytes; a text of at most size bytes, hidden when it is
// a secret and not empty (unless show_secrets).
Value int_value(const unsigned char *p, size_t size, bool is_signed);
Value text_value(const unsigned char *p, size_t size, bool secret, const DecodeOptions &o);

Value decode_record(const RecordType &type, const unsigned char *bytes, const DecodeOptions &o);
bool record_is_zero(const RecordType &type, const unsigned char *bytes);

const Field *find_field(const RecordType &type, const std::string &name);

// The rule a field's writes must meet, as refusals and help print it.
std::string field_rule(const Field &f);

// What a read prints in place of a secret, never written as one.
extern const char secret_mask[];

// Sets one field from its text: "" or the refusal, "FIELD: RULE, got VALUE"
// (a secret's value shown by its length only).
std::string encode_field(const RecordType &type, unsigned char *bytes, const std::string &name,
			 const std::string &text);

// Sets each field given, in order: "" or the first refusal.
std::string encode_fields(const RecordType &type, const std::vector<std::pair<std::string, std::string>> &fields,
			  unsigned char *bytes);

} // namespace ctl
