// A decoded result: integers keep their full 64 bits (cJSON numbers are
// doubles), members keep their order.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ctl {

struct Member;

// Member must be complete wherever Value's members are created or copied,
// so every function body follows both definitions.
struct Value {
	enum class Type { Null, Bool, Signed, Unsigned, Text, Object, Array };

	Type type = Type::Null;
	int64_t s = 0;
	uint64_t u = 0;
	std::string text;
	std::string label;           // an integer's name (an enum's code): text output prints it, JSON adds NAME_name
	std::string note;            // what a result means (its unit): text output prints it after the value
	std::vector<Member> members; // Object
	std::vector<Value> items;    // Array

	static Value of_bool(bool v);
	static Value of_signed(int64_t v);
	static Value of_unsigned(uint64_t v);
	static Value of_text(std::string v);
	static Value object();
	static Value array();

	void add(std::string name, Value v);
	void push(Value v);
	const Value *member(const std::string &name) const;
	bool is_scalar() const { return type != Type::Object && type != Type::Array; }
	// Integers and texts as text; "null"; "" for objects and arrays.
	std::string scalar_text() const;
};

struct Member {
	std::string first; // name
	Value second;      // value
};

inline Value Value::of_bool(bool v)
{
	Value r;
	r.type = Type::Bool;
	r.u = v;
	return r;
}

inline Value Value::of_signed(int64_t v)
{
	Value r;
	r.type = Type::Signed;
	r.s = v;
	return r;
}

inline Value Value::of_unsigned(uint64_t v)
{
	Value r;
	r.type = Type::Unsigned;
	r.u = v;
	return r;
}

inline Value Value::of_text(std::string v)
{
	Value r;
	r.type = Type::Text;
	r.text = std::move(v);
	return r;
}

inline Value Value::object()
{
	Value r;
	r.type = Type::Object;
	return r;
}

inline Value Value::array()
{
	Value r;
	r.type = Type::Array;
	return r;
}

inline void Value::add(std::string name, Value v)
{
	members.push_back({std::move(name), std::move(v)});
}

inline void Value::push(Value v)
{
	items.push_back(std::move(v));
}

inline const Value *Value::member(const std::string &name) const
{
	for (const Member &m : members)
		if (m.first == name)
			return &m.second;
	return nullptr;
}

inline std::string Value::scalar_text() const
{
	switch (type) {
	case Type::Null:
		return "null";
	case Type::Bool:
		return u ? "true" : "false";
	case Type::Signed:
		return std::to_string(s);
	case Type::Unsigned:
		return std::to_string(u);
	case Type::Text:
		return text;
	default:
		return "";
	}
}

} // namespace ctl
