// The log file under the sandbox's private /var.
#include "pelorix.h"

#include "support/capture.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using sim::read_file;

std::string path_of(const std::string &name)
{
	return PELORIX_LOG_PATH_PREFIX + name;
}

// A missing file gives -1, so it cannot be mistaken for an empty one.
off_t size_of(const std::string &path)
{
	struct stat st;
	return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The 20000 in the text is hexadecimal: the limit is 0x20000, or 131072 bytes, as the growing file
// below shows.
const std::string truncated_line(const std::string &name)
{
	return "Log file " + path_of(name) + " is more than 20000, truncate it.\n";
}

size_t occurrences(const std::string &text, const std::string &what)
{
	size_t n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		n++;
	return n;
}

class LogFile : public ::testing::Test {
protected:
	// The level and the open file outlast a test, so each one ends by putting them back; log_init
	// is the way to set the level, and the file it opens is closed and removed.
	void TearDown() override
	{
		// Back to the default level, without a file.
		sim::capture([] {
			log_init("reset", 3);
			log_close();
		});
		::unlink(path_of("reset").c_str());
	}
	// A failed ASSERT here leaves only this helper; the calling test goes on.
	void open_log(const std::string &name, uint32_t level)
	{
		int r = -1;
		sim::Output o = sim::capture([&] { r = log_init(name.c_str(), level); });
		ASSERT_EQ(r, 0);
		ASSERT_EQ(o.out, "log file path : " + path_of(name) + " \n");
	}
};

TEST_F(LogFile, InitTruncatesAndKeepsLevelThreeForTooHighLevels)
{
	std::ofstream(path_of("svc")) << "old contents";
	open_log("svc", 7);
	EXPECT_EQ(read_file(path_of("svc")), "");
	sim::Output o = sim::capture([] {
		log_msg(3, "three %d\n", 3);
		log_msg(0, "zero");
	});
	EXPECT_EQ(o.out, "three 3\nzero");
	EXPECT_EQ(read_file(path_of("svc")), "three 3\nzero");
}

TEST_F(LogFile, LevelFilterAppliesToFileAndStdout)
{
	// Opening again without a close replaces level and file: the second call lowers the level to
	// 0, and only messages at or below it pass.
	open_log("svc", 3);
	open_log("svc", 0);
	sim::Output o = sim::capture([] {
		for (int level = 0; level <= 3; level++)
			log_msg(level, "L%d;", level);
	});
	EXPECT_EQ(o.out, "L0;");
	EXPECT_EQ(read_file(path_of("svc")), "L0;");

	// Reopening empties the file, so the earlier L0 does not show up in the text expected below.
	open_log("svc", 2);
	o = sim::capture([] {
		for (int level = 0; level <= 3; level++)
			log_msg(level, "L%d;", level);
	});
	EXPECT_EQ(o.out, "L0;L1;L2;");
	EXPECT_EQ(read_file(path_of("svc")), "L0;L1;L2;");
}

TEST_F(LogFile, LongMessageIsCutIn4095Bytes)
{
	open_log("long", 3);
	const std::string big(6000, 'b');
	sim::capture([&] { log_msg(1, "%s", big.c_str()); });
	// The last 1905 of the 6000 bytes are dropped, not carried into a second write.
	EXPECT_EQ(read_file(path_of("long")), big.substr(0, 4095));
}

TEST_F(LogFile, LargeFileIsTruncatedOnceMoreThan1000MessagesWentIn)
{
	open_log("big", 3);
	const std::string line(199, 'x');
	sim::Output o = sim::capture([&] {
		// The file reaches 200200 bytes, well past the limit, yet stays whole: at the 1001st
		// message only 1000 have gone before, and the check needs more than that.
		for (int i = 0; i < 1001; i++)
			log_msg(0, "%s\n", line.c_str());
	});
	EXPECT_EQ(occurrences(o.out, "truncate it"), 0u);
	EXPECT_EQ(size_of(path_of("big")), 1001 * 200);

	o = sim::capture([] { log_msg(0, "after\n"); });
	// The check runs before the write, so the new message lands in the emptied file. The notice
	// goes to stdout alone.
	EXPECT_EQ(o.out, truncated_line("big") + "after\n");
	EXPECT_EQ(read_file(path_of("big")), "after\n");
}

// Under the limit after 1000 messages, the size is looked at again on every
// message, so the file is cut at the first message after it grows past it.
TEST_F(LogFile, SmallFileIsExaminedAgainAtEveryMessage)
{
	open_log("grow", 3);
	sim::capture([] {
		// The last of these is the first to be checked; it finds 5005 bytes and leaves the file
		// alone.
		for (int i = 0; i < 1002; i++)
			log_msg(0, "tiny\n");
	});
	ASSERT_EQ(size_of(path_of("grow")), 1002 * 5);

	const std::string chunk(3999, 'c');
	off_t last = size_of(path_of("grow"));
	sim::Output o = sim::capture([&] {
		// From 5010 bytes, 31 chunks reach 129010, still under the limit, and the 32nd reaches
		// 133010. The next message then finds the file too large and cuts it.
		while (size_of(path_of("grow")) <= 0x20000) {
			log_msg(0, "%s\n", chunk.c_str());
			off_t now = size_of(path_of("grow"));
			// Growth by exactly 4000 proves that no chunk was cut and no truncation came early. A
			// failure leaves the lambda, which also ends the loop.
			ASSERT_EQ(now, last + 4000);
			last = now;
		}
		log_msg(0, "cut here\n");
	});
	EXPECT_EQ(occurrences(o.out, "truncate it"), 1u);
	EXPECT_EQ(read_file(path_of("grow")), "cut here\n");
}

TEST_F(LogFile, FilteredMessageStillTriggersTheSizeCheck)
{
	open_log("quiet", 0);
	const std::string line(199, 'q');
	sim::capture([&] {
		for (int i = 0; i < 1001; i++)
			log_msg(0, "%s\n", line.c_str());
	});
	// Level 3 is filtered at level 0, but the message is the 1002nd and still brings on the check:
	// the notice is printed, the text is not.
	sim::Output o = sim::capture([] { log_msg(3, "filtered\n"); });
	EXPECT_EQ(o.out, truncated_line("quiet"));
	EXPECT_EQ(read_file(path_of("quiet")), "");
}

TEST_F(LogFile, RemovedFileIsNotRecreatedByTheSizeCheck)
{
	open_log("gone", 3);
	const std::string line(199, 'g');
	sim::capture([&] {
		for (int i = 0; i < 1001; i++)
			log_msg(0, "%s\n", line.c_str());
	});
	// The log's descriptor outlives the name. The check must not bring the path back by opening it
	// to truncate.
	ASSERT_EQ(::unlink(path_of("gone").c_str()), 0);
	sim::Output o = sim::capture([] { log_msg(0, "still here\n"); });
	EXPECT_EQ(o.out, "still here\n");
	EXPECT_EQ(size_of(path_of("gone")), -1);
}

TEST_F(LogFile, CloseStopsFileOutput)
{
	open_log("closed", 3);
	sim::capture([] { log_msg(0, "in file\n"); });
	EXPECT_EQ(log_close(), 0);
	// A second close has no file left to close and says so with -1.
	EXPECT_EQ(log_close(), -1);
	sim::Output o = sim::capture([] { log_msg(0, "stdout only\n"); });
	EXPECT_EQ(o.out, "stdout only\n");
	EXPECT_EQ(read_file(path_of("closed")), "in file\n");
}

TEST_F(LogFile, UnopenablePathFailsAndLogsToStdoutOnly)
{
	int r = 0;
	sim::Output o = sim::capture([&] { r = log_init("no/such/dir", 3); });
	EXPECT_EQ(r, -1);
	const std::string path = path_of("no/such/dir");
	EXPECT_EQ(o.out, "log file path : " + path + " \nopen log file " + path + " error.\n");
	o = sim::capture([] { log_msg(0, "stdout\n"); });
	EXPECT_EQ(o.out, "stdout\n");
	EXPECT_EQ(size_of(path), -1);
	// The failed open left no file behind, so there is nothing to close.
	EXPECT_EQ(log_close(), -1);
}

// Anyone may write /var on the router: what stands at the path in place of
// a regular file is refused, and neither followed nor waited on.
TEST_F(LogFile, OnlyARegularFileIsTheLog)
{
	const std::string target = path_of("target");
	const struct {
		const char *what;
		std::function<int(const std::string &)> make;
		int result;
	} cases[] = {
		{"regular file", [](const std::string &p) { return ::close(::creat(p.c_str(), 0644)); }, 0},
		{"link to a file", [&](const std::string &p) { return ::symlink(target.c_str(), p.c_str()); }, -1},
		{"dangling link", [](const std::string &p) { return ::symlink("/var/none", p.c_str()); }, -1},
		{"fifo", [](const std::string &p) { return ::mkfifo(p.c_str(), 0644); }, -1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		std::ofstream(target) << "keep me";
		const std::string path = path_of("odd");
		::unlink(path.c_str());
		ASSERT_EQ(c.make(path), 0);
		int r = 0;
		sim::Output o = sim::capture([&] {
			r = log_init("odd", 3);
			log_msg(0, "line\n");
		});
		EXPECT_EQ(r, c.result);
		const std::string refused = c.result == 0 ? "" : "open log file " + path + " error.\n";
		EXPECT_EQ(o.out, "log file path : " + path + " \n" + refused + "line\n");
		if (c.result == 0) {
			EXPECT_EQ(read_file(path), "line\n");
		}
		EXPECT_EQ(read_file(target), "keep me");
		EXPECT_EQ(::access("/var/none", F_OK), -1);
		log_close();
		::unlink(path.c_str());
	}
	::unlink(target.c_str());
}

// The path holds 127 bytes: a name that fits opens its file, a longer one is
// refused rather than cut into the name of another file.
TEST_F(LogFile, NameLongerThanThePathIsRefusedNotCut)
{
	// The 127 bytes exclude the terminator; room is what the prefix leaves for the name.
	const size_t room = 127 - std::strlen(PELORIX_LOG_PATH_PREFIX);
	const struct {
		size_t length;
		int result;
	} cases[] = {{room, 0}, {room + 1, -1}, {300, -1}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.length);
		const std::string name(c.length, 'n');
		// For the name that fits this is the whole path; for the others it is the file that a
		// silent cut would have opened.
		const std::string cut = path_of(name).substr(0, 127);
		int r = 0;
		sim::Output o = sim::capture([&] { r = log_init(name.c_str(), 3); });
		EXPECT_EQ(r, c.result);
		// An accepted name leaves an empty file, a refused one no file at the cut path.
		EXPECT_EQ(size_of(cut), c.result == 0 ? 0 : -1);
		std::string said = "log file path : " + cut + " \n";
		EXPECT_EQ(o.out, c.result == 0 ? said : said + "open log file " + cut + " error.\n");
		log_close();
		::unlink(cut.c_str());
	}
}

// A host that closed a standard descriptor: the file must not take its
// number, or its lines would be lost (0 taken for "no file") or mixed with
// the host's output and error streams.
TEST(LogFileDescriptor, HostWithAStandardDescriptorClosed)
{
	for (int closed : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
		SCOPED_TRACE(closed);
		const std::string name = "closed" + std::to_string(closed);
		// The descriptor is closed in a child, so the test runner keeps its own streams and log
		// state.
		pid_t pid = ::fork();
		ASSERT_GE(pid, 0);
		if (pid == 0) {
			::close(closed);
			bool ok = log_init(name.c_str(), 3) == 0;
			log_msg(0, "line %d\n", 1);
			std::fprintf(stderr, "error stream\n");
			// _exit does not flush stdio, so buffered output has to be pushed out here for a
			// misplaced stream to show up in the file.
			std::fflush(nullptr);
			// The closed descriptor stays closed: the file took another.
			for (int fd = 0; fd <= STDERR_FILENO; fd++)
				ok = ok && (fd == closed) == (::fcntl(fd, F_GETFD) < 0);
			// log_close comes first in the expression so that it runs even when an earlier check
			// failed.
			ok = log_close() == 0 && ok;
			::_exit(ok ? 0 : 1);
		}
		int status = 0;
		ASSERT_EQ(::waitpid(pid, &status, 0), pid);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
		// Had the file taken descriptor 1 or 2, a second copy of the line or the error text would
		// be in it as well.
		EXPECT_EQ(read_file(path_of(name)), "line 1\n");
		::unlink(path_of(name).c_str());
	}
}

} // namespace
