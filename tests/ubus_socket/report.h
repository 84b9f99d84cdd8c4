// Runs library calls the way the transcripts' test client did and reports
// them in the same words, so a run can be compared with a transcript's
// "What the calling program reported" lines.
#pragma once

#include "support/ubus_peers.h"

class Reporter {
public:
	// Connects and reports "connected, local_id=..."; ctx() is null on failure.
	explicit Reporter(const std::string &socket);
	~Reporter();
	Reporter(const Reporter &) = delete;
	Reporter &operator=(const Reporter &) = delete;

	ubus_context *ctx() const { return ctx_; }
	void say(const std::string &line) { lines.push_back(line); }
	int lookup(const char *path, uint32_t preset = 0);
	int invoke(uint32_t obj, const char *method, blob_attr *msg, int timeout);
	int invoke_without_handler(uint32_t obj, const char *method);

	std::vector<std::string> lines;
	uint32_t id = 0;		// from the last lookup
	int handler_calls = 0;

private:
	static void on_data(ubus_request *req, int type, blob_attr *msg);

	ubus_context *ctx_ = nullptr;
};

// The lines with the elapsed times (" after N ms") taken out.
std::vector<std::string> without_timing(const std::vector<std::string> &lines);
