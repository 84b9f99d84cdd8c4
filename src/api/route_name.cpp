// The router's display name: in memory only, "KV5093" after every load.
#include "pelorix.h"

#include "common/export_guard.h"

#include "api/route_name.h"
#include "common/text.h"
#include "static_lock.h"

#include <mutex>

char g_route_name[PELORIX_ROUTE_NAME_SIZE] = PELORIX_ROUTE_NAME_DEFAULT;

namespace {
constinit StaticMutex route_name_mutex;
}

void route_name_copy(char *out, size_t size)
{
	// Without room for even the terminating NUL there is nothing to write.
	if (size == 0)
		return;
	std::lock_guard lock(route_name_mutex);
	pad_text(out, g_route_name, size);
}

void route_name_replace(const char *name)
{
	std::lock_guard lock(route_name_mutex);
	pad_text(g_route_name, name, sizeof(g_route_name));
}

pelorix_status get_name(char *out)
try {
	if (!out)
		return PELORIX_FAIL;
	// The caller's buffer must hold PELORIX_NAME_SIZE bytes, because the padding fills it to the
	// end even for a short name.
	route_name_copy(out, PELORIX_NAME_SIZE);
	return PELORIX_OK;
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status set_name(const char *name)
try {
	if (!name)
		return PELORIX_FAIL;
	// An empty name has its own status and leaves the stored name unchanged.
	if (!*name)
		return PELORIX_REFUSED;
	route_name_replace(name);
	return PELORIX_OK;
}
EXPORT_FAILS_WITH(PELORIX_FAIL)
