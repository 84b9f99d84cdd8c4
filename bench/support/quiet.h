// Sends standard output to /dev/null while it lives: several operations
// print a line per call, which is part of their cost but not of the report.
#pragma once

namespace bench {

class QuietStdout {
public:
	QuietStdout();
	~QuietStdout();
	QuietStdout(const QuietStdout &) = delete;
	QuietStdout &operator=(const QuietStdout &) = delete;

private:
	int saved_;
};

} // namespace bench
