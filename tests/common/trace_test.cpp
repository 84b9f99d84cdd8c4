/*
 * Checks the exact text of trace lines and the stream they go to: errors to standard error, the
 * debug, info and bridge forms to standard output. The macros supply the enclosing function's
 * name, while direct calls to trace pass it themselves.
 */
#include "pelorix.h"
#include "common/trace.h"
#include "support/capture.h"

#include <gtest/gtest.h>

using sim::capture;
using sim::Output;

namespace {

// The function's name is part of the expected text, and the numbers are the arguments given, not
// source positions.
void reporting_function()
{
	TRACE_ERROR(12, "failed : %s(%d).\n", "why", 3);
	TRACE_DEBUG(34, "value %d\n", 5);
	TRACE_INFO(56, "done.\n");
}

TEST(Trace, FixedFormsOnTheirStreams)
{
	Output o = capture(reporting_function);
	EXPECT_EQ(o.err, "[ ERROR ][ reporting_function:12 ] failed : why(3).\n");
	EXPECT_EQ(o.out, "[ DEBUG ][ reporting_function:34 ] value 5\n"
			 "\033[1;36m[ INFO ] \033[m[ reporting_function:56 ] done.\n");
}

TEST(Trace, LinesWithoutLineEndStaySo)
{
	Output o = capture([] { trace(TraceKind::error, "named", 7, "no end"); });
	EXPECT_EQ(o.err, "[ ERROR ][ named:7 ] no end");
}

TEST(Trace, LongMessagesAreWrittenWhole)
{
	const std::string big(5000, 'm');
	Output o = capture([&] { trace(TraceKind::debug, "f", 1, "%s\n", big.c_str()); });
	EXPECT_EQ(o.out, "[ DEBUG ][ f:1 ] " + big + "\n");
}

TEST(Trace, BridgeForm)
{
	Output o = capture([] { trace_bridge(523, "get_vorna_ubus_array"); });
	EXPECT_EQ(o.out, "Router_ubus(523)-<get_vorna_ubus_array>\n");
}

TEST(Trace, FormatIntoBuffer)
{
	char buf[128];
	size_t n = trace_format(buf, sizeof(buf), TraceKind::info, "sys_reboot", 2194,
				"sys reboot ......\n");
	EXPECT_EQ(std::string(buf, n), "\033[1;36m[ INFO ] \033[m[ sys_reboot:2194 ] sys reboot ......\n");

	char small[16];
	n = trace_format(small, sizeof(small), TraceKind::error, "f", 1, "%s", "long message");
	// The result is the length actually stored, 15 without the NUL, not the length the whole
	// message would need. The prefix alone fills it, so none of the message fits.
	EXPECT_EQ(n, sizeof(small) - 1);
	EXPECT_EQ(std::string(small), "[ ERROR ][ f:1 ");
}

} // namespace
