// This router has no configuration store of its own: the accessors answer
// "not there" and leave their buffers alone.
#include "pelorix.h"

#include "common/export_guard.h"

int envram_get_common(const char *, char *, int)
try {
	return 1;
}
EXPORT_FAILS_WITH(1)

int get_int_envram_value(const char *)
try {
	return 1;
}
EXPORT_FAILS_WITH(1)

int envram_set_common(const char *, const char *)
try {
	return 0;
}
EXPORT_FAILS_WITH(0)

int apmib_get_common(int, void *)
try {
	return -1;
}
EXPORT_FAILS_WITH(-1)

int apmib_set_common(int, void *)
try {
	return -1;
}
EXPORT_FAILS_WITH(-1)
