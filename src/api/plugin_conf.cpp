// The plug-in configuration file: INI-like, sections matched and keys found
// by substring, as the firmware's own tools write and read it.
#include "pelorix.h"

#include "common/export_guard.h"

#include "common/fixed_path.h"
#include "common/lines.h"
#include "common/trace.h"
#include "common/unique.h"

#include <cstring>

namespace {

constexpr const char plugin_conf_path[] = "/dralo/pelorix/plug.conf";
constexpr uint32_t pin_max = 12;

bool is_comment(const char *line)
{
	line += std::strspn(line, " \t");
	return *line == '#';
}

// Stores the text after the line's first '=' (leading spaces and trailing
// blanks dropped, at most max characters). False when there is no '='.
bool take_value(const char *line, char *dest, uint32_t max)
{
	const char *value = std::strchr(line, '=');
	if (!value)
		return false;
	value += 1 + std::strspn(value + 1, " ");
	size_t len = std::strlen(value);
	while (len > 0 && std::strchr(" \t\r\n", value[len - 1]))
		len--;
	if (len > 0) {
		if (len > max)
			len = max;
		std::memcpy(dest, value, len);
		dest[len] = '\0';
	}
	return true;
}

} // namespace

pelorix_status get_plugin_conf(const char *section, const char *key,
					   char *dest, uint32_t max)
try {
	if (!section || !key || !dest)
		return PELORIX_FAIL;
	std::string path = fixed_path(plugin_conf_path);
	UniqueFile f(std::fopen(path.c_str(), "r"));
	if (!f) {
		TRACE_ERROR(3937, "Can not fopen(\"%s\").", path.c_str());
		return PELORIX_FAIL;
	}
	bool inside = false;
	for_each_line(f.get(), [&](const char *line, size_t) {
		if (is_comment(line))
			return true;
		if (std::strchr(line, '[')) {
			if (inside)
				return false;
			inside = std::strstr(line, section) != nullptr;
			return true;
		}
		if (inside && std::strstr(line, key))
			return take_value(line, dest, max);
		return true;
	});
	return PELORIX_OK;
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_router_pin(char *pin)
try {
	if (!pin)
		return PELORIX_FAIL;
	get_plugin_conf("Dev", "PIN", pin, pin_max);
	return PELORIX_OK;
}
EXPORT_FAILS_WITH(PELORIX_FAIL)
