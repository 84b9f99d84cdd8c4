// Interface queries and MAC texts shared inside the library.
#pragma once

#include "pelorix.h"

// Hardware address of an interface; false (mac untouched) when the name
// does not fit the kernel's field or the query fails.
bool if_hwaddr(const char *ifname, unsigned char mac[PELORIX_MAC_LEN]);

// mac_ntop's 12 hex digits in upper case, as set_dev_access_control has
// always sent them to the blacklist.
void mac_ntop_upper(const unsigned char *mac, char out[PELORIX_MAC_TEXT_SIZE]);
