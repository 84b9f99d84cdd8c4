// The logger without a file: what reaches standard output. File behaviour
// needs a private /var and is covered in the sandbox tests.
#include "pelorix.h"
#include "support/capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

using sim::capture;
using sim::Output;

namespace {

TEST(Log, WithoutFileEveryLevelUpToThreeGoesToStdout)
{
	Output o = capture([] {
		for (int level = -1; level <= 5; level++)
			log_msg(level, "L%d;", level);
	});
	EXPECT_EQ(o.out, "L-1;L0;L1;L2;L3;");
	EXPECT_EQ(o.err, "");
}

TEST(Log, TextIsWrittenAsFormatted)
{
	Output o = capture([] { log_msg(0, "%s=%d %x", "a", 7, 255); });
	EXPECT_EQ(o.out, "a=7 ff");
}

TEST(Log, LongMessageIsCutTo4095Bytes)
{
	const std::string big(10000, 'q');
	Output o = capture([&] { log_msg(0, "%s", big.c_str()); });
	EXPECT_EQ(o.out, big.substr(0, 4095));
	o = capture([&] { log_msg(0, "%s", big.substr(0, 4095).c_str()); });
	EXPECT_EQ(o.out.size(), 4095u);
}

// A host whose standard output is a file or a pipe has it fully buffered;
// the plain lines written through stdio must still come out in call order.
TEST(Log, StdoutKeepsTheOrderOfPlainLinesAndMessages)
{
	Output o = capture([] {
		pid_t pid = ::fork();
		if (pid == 0) {
			std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
			pelorix_init();
			log_msg(0, "logged\n");
			std::puts("plain");
			printf_parameter_error();
			std::fflush(stdout);
			::_exit(0);
		}
		::waitpid(pid, nullptr, 0);
	});
	EXPECT_EQ(o.out, "pelorix_init nothing todo\nlogged\nplain\nget ubus id error");
}

TEST(Log, CloseWithoutFileReturnsTheEmptyDescriptor)
{
	EXPECT_EQ(log_close(), -1);
}

TEST(PrintPackage, SixteenBytesALine)
{
	uint8_t data[17];
	for (int i = 0; i < 17; i++)
		data[i] = static_cast<uint8_t>(i * 15);
	Output o = capture([&] { print_package(data, 17); });
	EXPECT_EQ(o.out, "Begin*************\n"
			 "00 0F 1E 2D 3C 4B 5A 69 78 87 96 A5 B4 C3 D2 E1 \n"
			 "F0 "
			 "\nEND****************\n");
}

TEST(PrintPackage, NothingToDumpGivesTheFrameOnly)
{
	const std::string frame = "Begin*************\n\nEND****************\n";
	uint8_t byte = 1;
	EXPECT_EQ(capture([&] { print_package(&byte, 0); }).out, frame);
	EXPECT_EQ(capture([&] { print_package(&byte, -5); }).out, frame);
	EXPECT_EQ(capture([] { print_package(nullptr, 4); }).out, frame);
}

// A child forked while another thread holds the logger's lock, or standard
// output's, must still log: the lock it inherits belongs to a thread it does
// not have.
TEST(Log, ForkWhileAnotherThreadLogs)
{
	constexpr int children = 40;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	int hung = 0;
	capture([&] {
		std::atomic<bool> stop{false};
		std::thread busy([&] {
			while (!stop) {
				log_msg(0, "busy\n");
				std::printf("plain\n");
			}
		});
		std::vector<pid_t> pids;
		for (int i = 0; i < children; i++) {
			pid_t pid = ::fork();
			if (pid == 0) {
				log_msg(0, "child\n");
				::_exit(0);
			}
			if (pid > 0)
				pids.push_back(pid);
		}
		stop = true;
		busy.join();
		for (pid_t pid : pids) {
			int status = 0;
			while (::waitpid(pid, &status, WNOHANG) == 0 &&
			       std::chrono::steady_clock::now() < deadline)
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			if (::waitpid(pid, &status, WNOHANG) == 0) {
				::kill(pid, SIGKILL);
				::waitpid(pid, &status, 0);
				hung++;
			}
		}
		EXPECT_EQ(pids.size(), size_t(children));
	});
	EXPECT_EQ(hung, 0);
}

} // namespace
