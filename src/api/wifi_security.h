// Security codes and transmit power as the daemon writes them.
#pragma once

#include <cstdint>

// The "auth" text of security code 1..5, or null.
const char *auth_text(uint8_t code);
// The security code of an "auth" text; PELORIX_ENCRYPT_UNKNOWN when unknown.
uint8_t encrypt_code(const char *auth);
// The dBm a daemon "txpower" level stands for on band 0/1; 0 (with a
// message) for an unknown level.
uint16_t txpower_dbm(const char *level, uint16_t band);
// The daemon level of a power level 1..3 on write, or null to keep it.
const char *txpower_level(uint16_t txpower);
