#include "api/daemon_request.h"

pelorix_status daemon_get(uint32_t object, const char *method,
			  pelorix_data_handler handler, void *dest)
{
	UbusRequest req{};
	req.obj_name = get_vorna_string(object);
	req.method = method;
	req.handler = handler;
	return start_ubus_cmd(nullptr, &req, dest) & 0xffff;
}
