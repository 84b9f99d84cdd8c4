// Under qemu-user the preload reaches the emulated program through its own
// environment, from where native children would inherit an object of the
// wrong class. Once loaded, the fake takes it out again.
#include <cstdlib>

__attribute__((constructor)) static void drop_emulated_preload()
{
	if (!std::getenv("PELORIX_FAKE_EMULATED"))
		return;
	::unsetenv("LD_PRELOAD");
	::unsetenv("PELORIX_FAKE_EMULATED");
}
