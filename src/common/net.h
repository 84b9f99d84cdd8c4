// Interface queries shared inside the library.
#pragma once

#include "pelorix.h"

// Hardware address of an interface; false (mac untouched) when the name
// does not fit the kernel's field or the query fails.
bool if_hwaddr(const char *ifname, unsigned char mac[PELORIX_MAC_LEN]);
