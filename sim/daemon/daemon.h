// The simulated management daemon: its state, its faults, what it received
// and the objects it serves. One per process.
#pragma once

#include <set>
#include <string>

#include "faults.h"
#include "objects.h"
#include "recorder.h"
#include "state.h"

struct Daemon {
	explicit Daemon(ubus_context *c) : ctx(c), objects(c) {}

	ubus_context *ctx;
	State state;
	Faults faults;
	Recorder recorder;
	Objects objects;
	std::set<std::string> unannounced; // registered without one method in the signature
};

Daemon &daemon_instance();

// Registers every object of the contract not yet registered, one per listed
// device, and the control object. Empty on success, else what failed.
std::string register_contract(Daemon &d);
std::string register_control(Daemon &d);
// Registers object again with method left out of its signature (still
// served), until the next reset or state. Empty on success, else what failed.
std::string unannounce(Daemon &d, const std::string &object, const std::string &method);
// Makes the per-device objects follow the state's device list.
std::string sync_device_objects(Daemon &d);
