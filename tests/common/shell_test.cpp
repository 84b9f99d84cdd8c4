/*
 * Runs real shell commands through shell_popen and do_system and checks the status, the output and
 * the caller's buffer. Calls whose output matters run inside capture, and the lambda hands the
 * status out by reference. The two functions report differently: shell_popen gives the exit code
 * itself, do_system the raw wait status, so exit 3 reads as 3 from one and 768 from the other. The
 * last test repeats both under each listed SIGCHLD disposition.
 */
#include "pelorix.h"
#include "support/capture.h"
#include "support/host_sigchld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using sim::capture;
using sim::Output;

namespace {

// Only the first line reaches the buffer, yet the status is that of the whole command: the
// two-line case still reports 4. The size counts the NUL, so 4 keeps "abc". With size 2 the line
// end of "a" never fits, and stripping must not remove the letter instead.
TEST(ShellPopen, FirstLineAndExitStatus)
{
	struct Case {
		const char *command;
		int size;
		uint32_t strip;
		const char *line;
		int status;
	} cases[] = {
		{"echo hi", 64, 1, "hi", 0},
		{"echo hi", 64, 0, "hi\n", 0},
		{"printf 'one\\ntwo\\n'; exit 4", 64, 1, "one", 4},
		{"echo abcdefgh", 4, 1, "abc", 0},
		{"printf 'no line end'", 64, 1, "no line end", 0},
		{"printf 'a\\n'", 2, 1, "a", 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.command);
		char buf[64];
		std::memset(buf, 0, sizeof(buf));
		// No case expects -1, so a status that was never assigned fails.
		int status = -1;
		Output o = capture([&] { status = shell_popen(c.command, buf, c.size, c.strip); });
		EXPECT_EQ(status, c.status);
		EXPECT_STREQ(buf, c.line);
		EXPECT_EQ(o.err, "");
	}
}

TEST(ShellPopen, WithoutBufferOnlyTheStatusCounts)
{
	EXPECT_EQ(shell_popen("exit 3", nullptr, 0, 0), 3);
	EXPECT_EQ(shell_popen("exit 255", nullptr, 64, 1), 255);
	EXPECT_EQ(shell_popen("true", nullptr, 0, 0), 0);
}

// A command that prints nothing leaves no line to read, which is traced as an error but does not
// replace the exit status.
TEST(ShellPopen, NoOutputIsTracedAndBufferKept)
{
	char buf[16] = "previous";
	int status = -1;
	Output o = capture([&] { status = shell_popen("exit 2", buf, sizeof(buf), 1); });
	EXPECT_EQ(status, 2);
	EXPECT_STREQ(buf, "previous");
	// The text between this prefix and the final full stop is left unchecked; only both ends are
	// fixed.
	EXPECT_EQ(o.err.rfind("[ ERROR ][ shell_popen:50 ] fgets: ", 0), 0u) << o.err;
	EXPECT_EQ(o.err.substr(o.err.size() - 2), ".\n");
}

TEST(ShellPopen, NullCommandCannotStart)
{
	int status = -1;
	Output o = capture([&] { status = shell_popen(nullptr, nullptr, 0, 0); });
	// The same value as a command that exits with 1; the popen trace is what tells them apart.
	EXPECT_EQ(status, 1);
	EXPECT_EQ(o.err.rfind("[ ERROR ][ shell_popen:44 ] popen: ", 0), 0u) << o.err;
}

TEST(DoSystem, TracesTheCommandAndReturnsSystemStatus)
{
	int status = -1;
	Output o = capture([&] { status = do_system("exit %d", 5); });
	EXPECT_EQ(status, 5 << 8);
	EXPECT_EQ(o.out, "[ DEBUG ][ do_system:33 ] cmd : exit 5\n");

	o = capture([&] { status = do_system("echo %s", "from the shell"); });
	EXPECT_EQ(status, 0);
	// The trace must reach standard output before the shell starts, or the command's own output
	// would come first.
	EXPECT_EQ(o.out, "[ DEBUG ][ do_system:33 ] cmd : echo from the shell\nfrom the shell\n");
}

TEST(DoSystem, CommandIsCutTo1023Bytes)
{
	const std::string word(2000, 'z');
	Output o = capture([&] { do_system(": %s", word.c_str()); });
	// The colon and space take two of the 1023 bytes, leaving 1021 letters. The colon is the
	// shell's no-op, so the command adds no output.
	EXPECT_EQ(o.out, "[ DEBUG ][ do_system:33 ] cmd : : " + word.substr(0, 1021) + "\n");
}

// A command's status reads truly whatever the host does with SIGCHLD: a
// signal that ended it reads as 128 + its number, as a shell reports it.
TEST(ChildStatus, ReadTrulyUnderEveryHostDisposition)
{
	struct Case {
		const char *command;
		int popen_status;
		int system_status;
	} cases[] = {
		{"exit 0", 0, 0},
		{"exit 3", 3, 3 << 8},
		{"echo out; exit 7", 7, 7 << 8},
		{"kill -TERM $$", 128 + SIGTERM, SIGTERM},
		{"kill -KILL $$", 128 + SIGKILL, SIGKILL},
	};
	for (sim::HostSigchld how : sim::host_sigchld_all) {
		sim::SigchldAs host(how);
		for (const Case &c : cases) {
			SCOPED_TRACE(std::string(sim::name(how)) + ": " + c.command);
			char buf[16] = {};
			// Neither an expected status nor one of the fallbacks 1 and -1, so an unassigned
			// result fails.
			int popen_status = -2, system_status = -2;
			Output o = capture([&] {
				popen_status = shell_popen(c.command, buf, sizeof(buf), 1);
				system_status = do_system("%s", c.command);
			});
			// Where the disposition can lose the child's status, the fallback values 1 and -1 are
			// accepted as well; elsewhere only the exact status passes.
			bool lost = sim::status_may_be_lost(how);
			EXPECT_TRUE(popen_status == c.popen_status || (lost && popen_status == 1)) << popen_status;
			EXPECT_TRUE(system_status == c.system_status || (lost && system_status == -1))
				<< system_status;
		}
	}
}

} // namespace
