// The host's SIGCHLD disposition for the span of a test: the default, ignored
// (the kernel reaps children at once), or a handler that reaps every child.
#pragma once

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace sim {

enum class HostSigchld { standard, ignored, reaping };
constexpr HostSigchld host_sigchld_all[] = {HostSigchld::standard, HostSigchld::ignored,
					    HostSigchld::reaping};

inline const char *name(HostSigchld how)
{
	switch (how) {
	case HostSigchld::standard: return "SIGCHLD default";
	case HostSigchld::ignored: return "SIGCHLD ignored";
	case HostSigchld::reaping: return "SIGCHLD handler reaping any child";
	}
	return "";
}

// Whether a command's status may be lost under this disposition: only under
// an emulator that refuses children without an exit signal, where a plain
// fork is all the library gets. Lost reads as failure, never as success.
inline bool status_may_be_lost(HostSigchld how)
{
#ifdef PELORIX_TEST_EMULATED
	return how != HostSigchld::standard;
#else
	(void)how;
	return false;
#endif
}

inline void reap_any(int)
{
	int saved = errno;
	while (::waitpid(-1, nullptr, WNOHANG) > 0)
		;
	errno = saved;
}

class SigchldAs {
public:
	explicit SigchldAs(HostSigchld how)
	{
		struct sigaction sa = {};
		sigemptyset(&sa.sa_mask);
		sa.sa_handler = how == HostSigchld::ignored ? SIG_IGN :
				how == HostSigchld::reaping ? reap_any : SIG_DFL;
		sa.sa_flags = SA_RESTART;
		::sigaction(SIGCHLD, &sa, &saved_);
	}
	~SigchldAs() { ::sigaction(SIGCHLD, &saved_, nullptr); }
	SigchldAs(const SigchldAs &) = delete;
	SigchldAs &operator=(const SigchldAs &) = delete;

private:
	struct sigaction saved_ = {};
};

} // namespace sim
