// This router has no configuration store of its own: the accessors answer
// "not there" and leave their buffers alone.
#include "pelorix.h"

int envram_get_common(const char *, char *, int)
{
	return 1;
}

int get_int_envram_value(const char *)
{
	return 1;
}

int envram_set_common(const char *, const char *)
{
	return 0;
}

int apmib_get_common(int, void *)
{
	return -1;
}

int apmib_set_common(int, void *)
{
	return -1;
}
