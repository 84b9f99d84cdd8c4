// One table row per exported operation: its name, what each C parameter is
// on the command line (an input parsed from text, or an output the tool
// allocates and decodes), what its result means, and a one-line help. The
// row is built from the operation's own declaration in pelorix.h, so the
// call through the dlsym'd address always has the header's signature; the
// library itself is never linked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "domain.h"
#include "record.h"

namespace ctl {

enum class ParamKind {
	Int,       // integer argument
	Text,      // text argument, passed as const char *
	Mac,       // MAC argument, passed as 6 bytes
	Ipv4,      // IPv4 argument, passed as a 32-bit value in network order
	Record,    // record from field=value arguments, by value or by pointer
	Macs,      // the remaining arguments as MACs, 6 bytes each; Count follows
	Count,     // the number of items of the parameter before it
	Fixed,     // a value the tool passes (an argument the library ignores)
	SizeOf,    // the byte size of the output buffer before it
	OutRecord, // one record to fill
	OutArray,  // records to fill, capacity given; OutCount follows
	OutMacs,   // MACs to fill, capacity given; OutCount follows
	OutCount,  // how many items the library filled
	OutText,   // text buffer of a given size
	OutInt,    // one integer to fill
	OutMac,    // 6 bytes to fill
	OutIpv4,   // 32-bit address in network order to fill
	OutSurvey, // SiteSurveyList: count and heap entries
};

enum class ResultKind {
	Status,      // 0 success, anything else a failure
	NonNegative, // 0 or more success, negative a failure
	Value,       // a value; never a failure
	Text,        // const char *
	None,        // void
};

struct Param {
	ParamKind kind;
	const char *name;
	const RecordType *record = nullptr; // Record, OutRecord, OutArray, OutSurvey
	size_t size = 0;                    // OutText bytes, OutArray/OutMacs capacity
	uint64_t fixed = 0;                 // Fixed
	bool sparse = false;                // OutArray: only records that are not all zero
	bool secret = false;                // OutText; Text: the mask a read prints is refused
	bool mac = false;                   // OutText holding a MAC as 12 hex digits; Text: a MAC
	                                    // argument, passed as the daemon's 12 upper-case digits
	const Domain *domain = nullptr;     // Int: what it may hold; OutInt: the names of its codes
	// Record: the getter that reads the record's current values, so fields
	// not given keep them, and what names the record for it: a parameter
	// of the setter or else a field of the record. Ipv4, Text: the getter
	// (taking no argument) whose output key keeps the value when the
	// argument is left out at the end.
	const char *getter = nullptr;
	const char *key = nullptr;

	// From the C declaration.
	size_t c_size = 0;       // the argument's size, or the pointee's
	bool c_signed = false;
	bool c_pointer = false;
	bool c_integral = false; // the argument (or pointee) is an integer
	bool c_class = false;    // a record passed by value
};

// Every call's result is printed under one of two names: "status" (with
// its name beside it) when it is a status code, else "result".
inline const char *result_label(ResultKind k) { return k == ResultKind::Status ? "status" : "result"; }

inline bool is_output(ParamKind k) { return k >= ParamKind::OutRecord; }
// The outputs help and list describe; the count beside an array goes
// without saying.
inline bool is_described_output(ParamKind k) { return is_output(k) && k != ParamKind::OutCount; }

// Storage of one argument for the call.
struct Slot {
	uint64_t integer = 0;
	std::vector<unsigned char> bytes;
	std::vector<std::pair<std::string, std::string>> fields; // a record's FIELD=VALUE pairs, as given
	bool left_out = false;                                   // an argument not given, kept from its getter
};

struct Returned {
	bool has_value = false;
	bool is_signed = false;
	uint64_t u = 0;
	int64_t s = 0;
	bool has_text = false;
	std::string text;
	bool text_null = false;
};

using Invoker = Returned (*)(void *symbol, std::vector<Slot> &slots);

struct Op {
	const char *name;
	const char *family;
	ResultKind result;
	std::vector<Param> params;
	const char *help;
	bool lasting = false;    // changes a real router for good: needs --yes
	size_t arity = 0;        // from the C declaration
	Invoker invoke = nullptr;
	bool c_void = false;     // the C result is void
	bool c_pointer = false;  // the C result is a pointer
};

// Argument passing from slots, by the C parameter's type.
template <typename T>
T pass(Slot &s)
{
	if constexpr (std::is_pointer_v<T>) {
		return reinterpret_cast<T>(s.bytes.data());
	} else if constexpr (std::is_integral_v<T>) {
		return static_cast<T>(s.integer);
	} else {
		static_assert(std::is_trivially_copyable_v<T>);
		T v;
		std::memcpy(static_cast<void *>(&v), s.bytes.data(), sizeof v);
		return v;
	}
}

template <typename R>
Returned returned(R r)
{
	Returned out;
	if constexpr (std::is_pointer_v<R>) {
		out.has_text = true;
		out.text_null = r == nullptr;
		if (r)
			out.text = reinterpret_cast<const char *>(r);
	} else {
		out.has_value = true;
		out.is_signed = std::is_signed_v<R>;
		out.u = static_cast<uint64_t>(r);
		out.s = static_cast<int64_t>(r);
	}
	return out;
}

template <typename R, typename... A>
Returned invoke(void *symbol, std::vector<Slot> &slots)
{
	auto fn = reinterpret_cast<R (*)(A...)>(symbol);
	return [&]<size_t... I>(std::index_sequence<I...>) {
		if constexpr (std::is_void_v<R>) {
			fn(pass<A>(slots[I])...);
			return Returned{};
		} else {
			return returned(fn(pass<A>(slots[I])...));
		}
	}(std::index_sequence_for<A...>{});
}

template <typename A>
void describe(Param &p)
{
	using V = std::remove_cv_t<std::remove_pointer_t<A>>;
	p.c_pointer = std::is_pointer_v<A>;
	p.c_class = std::is_class_v<A>;
	if constexpr (std::is_void_v<V>) {
		p.c_size = 0;
	} else {
		p.c_size = sizeof(V);
		p.c_integral = std::is_integral_v<V>;
		p.c_signed = std::is_signed_v<V>;
	}
}

template <typename R, typename... A>
Op make_op(const char *name, R (*)(A...), ResultKind result, std::vector<Param> params, const char *help,
	   bool lasting = false)
{
	Op op{name, "", result, std::move(params), help, lasting, sizeof...(A),
	      &invoke<R, A...>, std::is_void_v<R>, std::is_pointer_v<R>};
	if (op.params.size() == sizeof...(A)) {
		size_t i = 0;
		(describe<A>(op.params[i++]), ...);
	}
	return op;
}

// OP(get_wlan_cfg, ...): the header's declaration gives the call's type;
// decltype does not reference the symbol, so nothing is linked.
#define OP(fn, ...) ::ctl::make_op(#fn, static_cast<decltype(&::fn)>(nullptr), __VA_ARGS__)

// Parameter builders for the tables.
inline Param in_int(const char *name) { return {ParamKind::Int, name}; }
inline Param in_int(const char *name, const Domain &d)
{
	Param p{ParamKind::Int, name};
	p.domain = &d;
	return p;
}
inline Param in_text(const char *name) { return {ParamKind::Text, name}; }
// A password: the mask a read prints in its place is never written as it.
inline Param in_secret(const char *name)
{
	Param p{ParamKind::Text, name};
	p.secret = true;
	return p;
}
inline Param in_mac(const char *name) { return {ParamKind::Mac, name}; }
// A MAC in any form in_mac takes, passed as text the way the daemon
// writes MACs: 12 upper-case hex digits.
inline Param in_mac_text(const char *name)
{
	Param p{ParamKind::Text, name};
	p.mac = true;
	return p;
}
inline Param in_ipv4(const char *name) { return {ParamKind::Ipv4, name}; }
// An argument that, left out at the end, keeps what getter's output
// of the same name holds.
inline Param kept_by(Param p, const char *getter)
{
	p.getter = getter;
	p.key = p.name;
	return p;
}
inline Param in_record(const char *name, const RecordType &t) { return {ParamKind::Record, name, &t}; }
// A record whose fields not given keep the values getter reads for key.
inline Param in_record(const char *name, const RecordType &t, const char *getter, const char *key)
{
	Param p{ParamKind::Record, name, &t};
	p.getter = getter;
	p.key = key;
	return p;
}
inline Param in_macs(const char *name) { return {ParamKind::Macs, name}; }
inline Param count_of() { return {ParamKind::Count, "count"}; }
inline Param fixed(const char *name, uint64_t v)
{
	Param p{ParamKind::Fixed, name};
	p.fixed = v;
	return p;
}
inline Param size_of() { return {ParamKind::SizeOf, "size"}; }
inline Param out_record(const char *name, const RecordType &t) { return {ParamKind::OutRecord, name, &t}; }
inline Param out_array(const char *name, const RecordType &t, size_t capacity, bool sparse = false)
{
	Param p{ParamKind::OutArray, name, &t, capacity};
	p.sparse = sparse;
	return p;
}
inline Param out_macs(const char *name, size_t capacity) { return {ParamKind::OutMacs, name, nullptr, capacity}; }
inline Param out_count(const char *name = "count") { return {ParamKind::OutCount, name}; }
// The count after a sparse array: the slots up to the last one filled.
inline Param out_sparse_count(const char *name)
{
	Param p{ParamKind::OutCount, name};
	p.sparse = true;
	return p;
}
inline Param out_text(const char *name, size_t size) { return {ParamKind::OutText, name, nullptr, size}; }
inline Param out_secret(const char *name, size_t size)
{
	Param p{ParamKind::OutText, name, nullptr, size};
	p.secret = true;
	return p;
}
// A MAC the library writes as 12 hex digits, printed with colons like
// every other MAC.
inline Param out_mac_text(const char *name, size_t size)
{
	Param p{ParamKind::OutText, name, nullptr, size};
	p.mac = true;
	return p;
}
inline Param out_int(const char *name) { return {ParamKind::OutInt, name}; }
// An integer output whose codes print by name.
inline Param out_int(const char *name, const Domain &d)
{
	Param p{ParamKind::OutInt, name};
	p.domain = &d;
	return p;
}
inline Param out_mac(const char *name) { return {ParamKind::OutMac, name}; }
inline Param out_ipv4(const char *name) { return {ParamKind::OutIpv4, name}; }
inline Param out_survey(const char *name, const RecordType &t) { return {ParamKind::OutSurvey, name, &t}; }

// The result kinds.
constexpr ResultKind returns_status = ResultKind::Status;
constexpr ResultKind returns_non_negative = ResultKind::NonNegative;
constexpr ResultKind returns_value = ResultKind::Value;
constexpr ResultKind returns_text = ResultKind::Text;
constexpr ResultKind returns_nothing = ResultKind::None;

// Every operation the tool knows, family by family.
const std::vector<Op> &catalog();
const Op *find_op(const std::string &name);
// The families, in the catalog's order.
std::vector<std::string> family_names();

// Mismatches between the tables and the declarations, one line each.
std::vector<std::string> check_catalog();

// What the command line shows for a parameter, "" for outputs.
std::string param_usage(const Param &p);
std::string op_usage(const Op &op);

} // namespace ctl
