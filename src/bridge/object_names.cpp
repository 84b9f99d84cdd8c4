// The object names of the host's table, by row, as the operations name them.
#include "bridge/objects.h"
#include "common/export_guard.h"

#include "pelorix.h"

#include <cstdio>

namespace {

const char *object_row(uint32_t index)
{
	return index < PELORIX_OBJ_COUNT ? object_name(index) : nullptr;
}

} // namespace

const char *get_vorna_string(uint32_t index)
try {
	return object_row(index);
}
EXPORT_FAILS_WITH(nullptr)

int get_vorna_string_with_idx(uint32_t index, int32_t value, char *dest)
try {
	const char *name = object_row(index);
	if (!name || !dest)
		return -1;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
	std::snprintf(dest, PELORIX_OBJ_NAME_SIZE, name, value);
#pragma GCC diagnostic pop
	return 0;
}
EXPORT_FAILS_WITH(-1)
