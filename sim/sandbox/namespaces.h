// Fresh user, network and mount namespaces for the calling process, with the
// caller mapped to root inside so mounts and interfaces can be made.
#pragma once

#include <string>

// Empty on success, else a message saying why the namespaces are missing.
std::string enter_namespaces();
