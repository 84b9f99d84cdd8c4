#include "support/process.h"

#include <cstring>
#include <sstream>
#include <sys/wait.h>

namespace sim {

std::vector<std::string> behind_emulator(const char *emulator, std::vector<std::string> argv)
{
	std::vector<std::string> words;
	std::istringstream in(emulator);
	// Splits on whitespace, so an empty emulator adds nothing.
	for (std::string w; in >> w;)
		words.push_back(w);
	words.insert(words.end(), argv.begin(), argv.end());
	return words;
}

std::vector<char *> exec_args(std::vector<std::string> &words)
{
	std::vector<char *> args;
	for (std::string &w : words)
		args.push_back(w.data());
	args.push_back(nullptr);
	return args;
}

std::string describe_end(int status)
{
	if (WIFEXITED(status))
		return "exited with status " + std::to_string(WEXITSTATUS(status));
	int sig = WTERMSIG(status);
	return "killed by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
}

} // namespace sim
