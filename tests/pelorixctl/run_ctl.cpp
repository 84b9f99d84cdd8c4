/*
 * Runs the tool as a child process and gathers what it leaves behind. run_ctl points standard
 * input at /dev/null and both outputs at files in a temporary directory, spawns the tool, waits
 * for its end, then reads the two files back. With files in place of pipes, a child that prints a
 * lot cannot block while the parent waits. golden loads the expected text that such output is
 * compared with.
 */
#include "run_ctl.h"

#include "support/files.h"
#include "support/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

extern char **environ;

namespace ctltest {

namespace {

// A cross build runs the tool through the emulator, which hands the fake
// kernel side to the emulated program only.
const char emulator[] = PELORIX_EMULATOR;

std::vector<std::string> environment()
{
	std::vector<std::string> env;
	for (char **e = environ; *e; e++) {
		std::string v = *e;
		// LD_PRELOAD=x becomes QEMU_SET_ENV=LD_PRELOAD=x, so the emulator itself does not preload
		// a library built for the target.
		if (emulator[0] && v.starts_with("LD_PRELOAD="))
			v = "QEMU_SET_ENV=" + v;
		env.push_back(v);
	}
	return env;
}

} // namespace

Run run_ctl(const std::vector<std::string> &args)
{
	sim::TempDir dir("pelorixctl-run");
	std::string out = dir.path() + "/out", err = dir.path() + "/err";

	posix_spawn_file_actions_t fa;
	posix_spawn_file_actions_init(&fa);
	posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	std::vector<std::string> call = {PELORIXCTL};
	call.insert(call.end(), args.begin(), args.end());
	std::vector<std::string> words = sim::behind_emulator(emulator, call);
	std::vector<std::string> env = environment();
	std::vector<char *> argv = sim::exec_args(words), envp = sim::exec_args(env);
	pid_t pid;
	int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
	posix_spawn_file_actions_destroy(&fa);
	if (rc != 0)
		throw std::runtime_error("cannot start " PELORIXCTL);
	int status = 0;
	::waitpid(pid, &status, 0);

	Run r;
	// A death by signal 11 gives 139, which cannot be mistaken for an exit status the tests
	// expect.
	r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	r.out = sim::read_file(out);
	r.err = sim::read_file(err);
	return r;
}

std::string golden(const std::string &name)
{
	std::string path = std::string(GOLDEN_DIR) + "/" + name;
	if (!std::ifstream(path))
		throw std::runtime_error("no golden file " + name);
	return sim::read_file(path);
}

} // namespace ctltest
