// A decoded result: integers keep their full 64 bits (cJSON numbers are
// doubles), members keep their order.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ctl {

struct Value {
	enum class Type { Null, Bool, Signed, Unsigned, Text, Object, Array };

	Type type = Type::Null;
	int64_t s = 0;
	uint64_t u = 0;
	std::string text;
	std::vector<std::pair<std::string, Value>> members; // Object
	std::vector<Value> items;                           // Array

	static Value of_bool(bool v)
	{
		Value r;
		r.type = Type::Bool;
		r.u = v;
		return r;
	}
	static Value of_signed(int64_t v)
	{
		Value r;
		r.type = Type::Signed;
		r.s = v;
		return r;
	}
	static Value of_unsigned(uint64_t v)
	{
		Value r;
		r.type = Type::Unsigned;
		r.u = v;
		return r;
	}
	static Value of_text(std::string v)
	{
		Value r;
		r.type = Type::Text;
		r.text = std::move(v);
		return r;
	}
	static Value object()
	{
		Value r;
		r.type = Type::Object;
		return r;
	}
	static Value array()
	{
		Value r;
		r.type = Type::Array;
		return r;
	}

	void add(std::string name, Value v) { members.emplace_back(std::move(name), std::move(v)); }
	void push(Value v) { items.push_back(std::move(v)); }
	const Value *member(const std::string &name) const
	{
		for (const auto &m : members)
			if (m.first == name)
				return &m.second;
		return nullptr;
	}
	bool is_scalar() const { return type != Type::Object && type != Type::Array; }
	// Integers and texts as text; "null"; "" for objects and arrays.
	std::string scalar_text() const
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
};

} // namespace ctl
