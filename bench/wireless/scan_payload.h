// A driver "scanResult" payload: count byte, 3 bytes, then 176-byte
// access-point records, built with a mix of SSID encodings, widths,
// standards and security settings.
#pragma once

#include <string>

namespace bench {

std::string scan_payload(int records);

} // namespace bench
