// The library's name for the thread spares of base/, which the built-in
// client shares.
#pragma once

#include <thread_spares.h>
