// The router's interfaces as real (tap) devices in the sandbox's network
// namespace, so interface ioctls reach the kernel and get fixture values.
#pragma once

#include <string>

// Brings loopback up and creates one tap per line of the fixture
// ("name address netmask mtu mac"; '#' starts a comment). Empty on success,
// else what failed.
std::string make_interfaces(const std::string &fixture);
