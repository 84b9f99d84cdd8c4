/*
 * Sends requests that carry no message, expands per-device object names and presets reply records
 * from their field rules.
 */
#include "api/daemon_request.h"
#include "bridge/bridge.h"

#include <cstdio>
#include <cstring>

RequestResult daemon_get(const char *name, const char *method, pelorix_data_handler handler,
			 void *dest)
{
	UbusRequest req{};
	req.obj_name = name;
	req.method = method;
	req.handler = handler;
	return run_request(nullptr, &req, dest);
}

ObjectName indexed_name(const char *name, int32_t idx)
{
	ObjectName n;
	// "x%d" with 3 gives "x3"; name is not itself used as a format string.
	const char *at = std::strstr(name, "%d");
	if (!at)
		copy_text(n.text, name, sizeof n.text);
	else
		std::snprintf(n.text, sizeof n.text, "%.*s%d%s", int(at - name), name, int(idx), at + 2);
	return n;
}

void preset_defaults(void *record, std::span<const FieldRule> rules)
{
	// All null: no field arrived.
	blob_attr *none[max_table_rows] = {};
	fill_record(record, rules, none);
}
