// Checks on raw record bytes: what a failed call must leave untouched.
#pragma once

#include <cstddef>
#include <cstdint>

namespace api_test {

// Whether all n bytes at p are value.
inline bool all_bytes(const void *p, size_t n, uint8_t value)
{
	const uint8_t *b = static_cast<const uint8_t *>(p);
	for (size_t i = 0; i < n; i++)
		if (b[i] != value)
			return false;
	return true;
}

} // namespace api_test
