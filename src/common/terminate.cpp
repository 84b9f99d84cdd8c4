// The library's own terminate handler, linked into libpelorix.so only and
// only with libstdc++: the default one prints the exception's demangled
// type, and its demangler is a fifth of the library on the router. No
// exception leaves an export (each is caught at the C boundary), so reaching
// terminate is a fault: abort() as the default would, without the text.
// The C++ runtime is linked in and kept inside, so the host's own runtime,
// if it has one, keeps its handler.
#include <cstdlib>
#include <exception>

namespace {

[[noreturn]] void abort_quietly() noexcept
{
	std::abort();
}

} // namespace

// Defined here, the runtime's default (and with it the demangler) is never
// pulled from libstdc++.a.
namespace __cxxabiv1 {
std::terminate_handler __terminate_handler = abort_quietly;
}
