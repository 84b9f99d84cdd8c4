// pelorixctl doctor: a read-only check of a live router against what the
// library expects of it. It looks up every object the library may ask and
// reads each method's fields in the lookup signature, invokes only the
// library's reads, reads the driver's name and private-command table,
// opens (and closes) the kernel module's netlink protocols and reads the
// files the library reads. Nothing is set, sent to the module or written.
#pragma once

#include <string>
#include <vector>

#include "options.h"

struct blob_attr;
struct ReplyShape;
struct RequestShape;

namespace ctl {

// One finding: what was checked, on what, and "ok" or what is wrong.
struct Finding {
	std::string check;
	std::string subject;
	std::string result;
	bool ok;
};

// The whole check; exit status 0 when every finding is ok, else 1.
int doctor(const Options &o);

// What a daemon reply lacks against the shape the library reads, one line
// each; msg is the reply's top level.
std::vector<std::string> reply_mismatches(const ReplyShape &shape, const std::string &object,
					  const blob_attr *msg);

// What an object's lookup signature lacks against a request the library
// sends to it, one line each; signature is the lookup's signature attribute.
std::vector<std::string> signature_mismatches(const RequestShape &request, const blob_attr *signature);

// The parts of the check, each adding its findings.
void check_bus(const std::string &socket, std::vector<Finding> &out);
void check_radios(std::vector<Finding> &out);
void check_netlink(std::vector<Finding> &out);
void check_files(std::vector<Finding> &out);

} // namespace ctl
