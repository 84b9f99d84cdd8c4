// What we give the C++ runtime that libpelorix.so (and pelorixctl) link in;
// never linked into the archive the tests link.
//
// Our own terminate handler: the runtime's default prints the exception's
// demangled type, and its demangler is a fifth of the library on the router
// (a third with libc++).
// No exception leaves an export (each is caught at the C boundary), so
// reaching terminate is a fault: abort() as the default would, without the
// text. The runtime is linked in statically and kept inside, so a host with
// a C++ runtime of its own keeps its handler.
//
// The runtime's default handler and the variable that names it sit alone
// in archive members of their own; defined here, those members, and with
// them the demangler, are never pulled in.
#include <cstdlib>
#include <exception>
#include <new>

#if defined(__GLIBCXX__)
// The default itself, named as the runtime's other members reach it.
namespace __gnu_cxx {
void __verbose_terminate_handler()
{
	std::abort();
}

// libstdc++'s own release of its emergency exception pool.
void __freeres() noexcept;
} // namespace __gnu_cxx

namespace {

// The runtime allocates its emergency exception pool (72 KiB on x86-64) when
// the library is loaded and never frees it: a host that unloads the library
// would lose it on every load.
__attribute__((destructor)) void release_exception_pool()
{
	__gnu_cxx::__freeres();
}

} // namespace
#elif defined(_LIBCPP_VERSION)
namespace {

[[noreturn]] void abort_quietly() noexcept
{
	std::abort();
}

} // namespace

// libc++abi keeps the unexpected and new handlers in the same member.
extern "C" std::terminate_handler __cxa_terminate_handler = abort_quietly;
extern "C" std::terminate_handler __cxa_unexpected_handler = abort_quietly;
extern "C" std::new_handler __cxa_new_handler = nullptr;
#endif
