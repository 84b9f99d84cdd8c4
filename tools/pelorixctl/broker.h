// The broker's socket as the library will use it, and whether anything
// accepts a connection there.
#pragma once

#include <string>

namespace ctl {

// PELORIX_UBUS_SOCKET when set and not empty, else the default socket.
std::string broker_socket();

// Whether a connection to the socket is accepted; nothing is sent.
bool broker_answers(const std::string &path);

} // namespace ctl
