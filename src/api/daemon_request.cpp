#include "api/daemon_request.h"
#include "bridge/bridge.h"

pelorix_status daemon_get(const char *name, const char *method,
			  pelorix_data_handler handler, void *dest)
{
	UbusRequest req{};
	req.obj_name = name;
	req.method = method;
	req.handler = handler;
	return start_ubus_cmd(nullptr, &req, dest) & 0xffff;
}

void preset_defaults(void *record, std::span<const FieldRule> rules)
{
	blob_attr *none[max_table_rows] = {};
	fill_record(record, rules, none);
}
