// Test access to the simulated management daemon through its control
// object "pelorix.sim": what it received, faults to inject, its state.
// Every call opens its own ubus connection; a failure throws
// std::runtime_error, which the test framework reports as a failed test.
#pragma once

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace sim {

// One field of a request as it arrived. type is the blobmsg type name
// ("STRING", "INT32", "INT8", "INT16", "INT64", "DOUBLE", "TABLE", "ARRAY",
// "UNSPEC"); value is the text, the decimal number, or for tables, arrays
// and unspecified data their JSON (hex bytes for UNSPEC).
struct Field {
	std::string name;
	std::string type;
	std::string value;

	bool operator==(const Field &) const = default;
};

struct Request {
	std::string object;
	std::string method;
	std::vector<Field> fields;

	bool operator==(const Request &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Field &f);
std::ostream &operator<<(std::ostream &os, const Request &r);

// Restores the fixture state, forgets the recorded requests and faults.
void reset();

// Every request the daemon received since the last reset, in arrival order
// (the control object's own requests are not recorded).
std::vector<Request> requests();
// Only those on one object, and with one method unless method is empty.
std::vector<Request> requests(const std::string &object, const std::string &method = "");

enum class FaultKind {
	Silent,   // never answer
	Delay,    // answer after ms milliseconds
	Missing,  // leave out fields (all reply fields when fields is empty)
	WrongType,// send fields with the other type: STRING as INT32, INT32 as STRING
	Extra,    // add fields no reply record names, of several types
	LongText, // pad texts with 'x' to length characters
	NonTable, // put a STRING element among the tables of a list reply
	Oversize, // pad the reply to about size bytes with extra fields
	Raw,      // send hex (the reply's blobmsg bytes, without the head) instead
	Status,   // answer the usual data, then finish with ubus status
	Absent,   // take the object off the broker until the next reset or state
	Flood,    // send the usual data again and again, about size bytes in all
	Unannounced, // leave method out of object's lookup signature (still served) until reset
};

// Whether a Flood past the library's byte cap reaches it whole. Upstream
// ubusd drops what it would queue for one client past 1 MiB, so whether a
// flood arrives whole depends on how fast the client reads: on a loaded
// machine or under qemu-user it does not. Floods that must arrive go
// through pelorix-ubusd (faults_sandbox). The broker is upstream's on the
// system libubus build and when the sandbox runs another release's ubusd.
inline bool flood_arrives_whole()
{
#ifdef PELORIX_UBUS_SYSTEM
	return false;
#else
	const char *chosen = std::getenv("PELORIX_SANDBOX_BROKER");
	return !chosen || !*chosen;
#endif
}

// A fault applies to requests on object (every object when empty) and
// method (every method when empty); the newest matching fault wins. It lasts for times requests, or until reset
// when times is 0. Missing, WrongType and LongText act on the named reply
// fields, or on all when fields is empty; in a list they act on every entry.
struct Fault {
	std::string object{};
	std::string method{};
	FaultKind kind = FaultKind::Silent;
	std::vector<std::string> fields{};
	int ms = 0;
	int length = 300;
	int size = 256 * 1024;
	std::string hex{};
	int status = 0;
	int times = 0;
};

void fault(const Fault &f);

// The daemon's whole state as JSON text, and its replacement (objects named
// after the daemon objects; see sim/fixtures/dralod.json). Setting it also
// registers one dralod.laninfo.N object per listed device.
std::string state();
void set_state(const std::string &json);

} // namespace sim
