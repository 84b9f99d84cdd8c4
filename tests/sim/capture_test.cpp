// The output capture integration tests rely on for exact trace lines.
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <unistd.h>

#include "support/capture.h"

namespace {

// Runs callbacks under sim::capture and compares the returned out and err texts exactly, across
// buffered streams, direct descriptor writes, child processes and repeated captures.
TEST(Capture, SeesStdioAndIostreams)
{
	sim::Output o = sim::capture([] {
		std::printf("printf, no line end");
		std::puts("|puts");
		std::cout << "cout\n";
		std::fprintf(stderr, "[ ERROR ][ f:1 ] err\n");
	});
	EXPECT_EQ(o.out, "printf, no line end|puts\ncout\n");
	EXPECT_EQ(o.err, "[ ERROR ][ f:1 ] err\n");
}

TEST(Capture, SeesDescriptorWritesAndChildProcesses)
{
	sim::Output o = sim::capture([] {
		// This bypasses the stdio buffers, and the child below inherits only descriptors, so the
		// capture must work at descriptor level.
		ssize_t n = write(STDOUT_FILENO, "write\n", 6);
		(void)n;
		ASSERT_EQ(std::system("echo child; echo child-err >&2"), 0);
	});
	EXPECT_EQ(o.out, "write\nchild\n");
	EXPECT_EQ(o.err, "child-err\n");
}

TEST(Capture, StartsEmptyEachTime)
{
	sim::capture([] { std::printf("first"); });
	sim::Output again = sim::capture([] { std::printf("second"); });
	EXPECT_EQ(again.out, "second");
	EXPECT_EQ(again.err, "");
}

TEST(Capture, KeepsBytesAsTheyAre)
{
	sim::Output o = sim::capture([] {
		std::fwrite("\033[1;36m[ INFO ] \033[m\0x", 1, 22, stdout);
	});
	// The 22 bytes include a NUL before x and the literal's terminator; without the length the
	// string would stop at the first NUL.
	EXPECT_EQ(o.out, std::string("\033[1;36m[ INFO ] \033[m\0x", 22));
}

} // namespace
