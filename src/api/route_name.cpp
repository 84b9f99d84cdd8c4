// The router's display name: in memory only, "KV5093" after every load.
#include <pelorix.h>

#include "api/route_name.h"

#include <cstring>
#include <mutex>

PELORIX_API char g_route_name[PELORIX_ROUTE_NAME_SIZE] = PELORIX_ROUTE_NAME_DEFAULT;

namespace {
std::mutex route_name_mutex;
}

void route_name_copy(char *out, size_t size)
{
	if (size == 0)
		return;
	std::lock_guard lock(route_name_mutex);
	size_t len = strnlen(g_route_name, sizeof(g_route_name));
	if (len > size - 1)
		len = size - 1;
	std::memcpy(out, g_route_name, len);
	std::memset(out + len, 0, size - len);
}

void route_name_replace(const char *name)
{
	std::lock_guard lock(route_name_mutex);
	std::memset(g_route_name, 0, sizeof(g_route_name));
	std::strncpy(g_route_name, name, sizeof(g_route_name) - 1);
}

extern "C" {

PELORIX_API pelorix_status get_name(char *out)
{
	if (!out)
		return PELORIX_FAIL;
	route_name_copy(out, PELORIX_NAME_SIZE);
	return PELORIX_OK;
}

PELORIX_API pelorix_status set_name(const char *name)
{
	if (!name)
		return PELORIX_FAIL;
	if (!*name)
		return PELORIX_REFUSED;
	route_name_replace(name);
	return PELORIX_OK;
}

} // extern "C"
