// The death message of a failed assert() of EXPR, as a death-test regex: the
// C library words it, glibc as "Assertion `EXPR' failed." and musl as
// "Assertion failed: EXPR (file: function: line)". EXPR has no regex
// characters in the asserts tested.
#pragma once

#include <string>

inline std::string assertion_failed(const std::string &expr)
{
	return "Assertion (`" + expr + "' failed|failed: " + expr + " \\()";
}
