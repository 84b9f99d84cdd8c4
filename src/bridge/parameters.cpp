// The parameter checks and failure lines the operations share.
#include "bridge/bridge.h"
#include "common/export_guard.h"

#include "common/trace.h"

#include <cstdarg>

void bridge_fail(int num, const char *func)
{
	trace_bridge(num, func);
	printf_parameter_error();
}

int check_parameter(int32_t count, ...)
try {
	va_list ap;
	va_start(ap, count);
	int missing = 0;
	for (int32_t i = 0; i < count && !missing; i++)
		missing = va_arg(ap, void *) == nullptr;
	va_end(ap);
	return missing;
}
EXPORT_FAILS_WITH(1)

int printf_parameter_error(void)
try {
	log_msg(0, "%s", "get ubus id error");
	return 0;
}
EXPORT_FAILS_WITH(0)
