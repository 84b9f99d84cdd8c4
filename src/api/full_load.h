// Full-load mode: while it is on, per-device limits are suspended and the
// limit setters refuse. Setters hold this shared, a switch exclusively, so
// no limit is written halfway through a switch.
#pragma once

#include "static_lock.h"

extern StaticSharedMutex full_load_mutex;
