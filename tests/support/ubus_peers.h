// The ubus wire rig of the socket and bridge tests: transcripts captured from
// the real programs, the broker and test server as child processes, a
// scripted socket peer and raw connections.
#pragma once

#include "support/files.h"
#include "support/hex.h"
#include "ubus_build.h"

// Headers before 2020 declare no C linkage themselves.
extern "C" {
#include <libubus.h>
}

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

using Bytes = std::vector<uint8_t>;
using sim::from_hex;

// Bytes as 4-byte groups of 8 hex digits, the transcripts' layout.
std::string to_hex(const Bytes &bytes);
std::string to_hex(const void *data, size_t len);

// One message or event of a transcript, in time order.
struct TranscriptEntry {
	int n = 0;			// message number; 0 for a close event
	std::string from, to;		// "client", "broker", "server(srv)", ...
	std::string type;
	Bytes bytes;
};

struct Transcript {
	std::string name;
	std::vector<TranscriptEntry> entries;
	std::vector<std::string> report;	// "What the calling program reported"

	const TranscriptEntry &msg(int n) const;
};

Transcript load_transcript(const std::string &file);

using sim::TempDir;

// A child process; SIGKILLed and reaped when it goes out of scope.
class Child {
public:
	explicit Child(const std::vector<std::string> &argv);
	~Child();
	Child(const Child &) = delete;
	Child &operator=(const Child &) = delete;

	pid_t pid() const { return pid_; }
	// The next line the child writes on stdout, without the newline; empty
	// at end of file.
	std::string read_line();
	// Waits for the exit; the status as waitpid gives it.
	int wait();
	// Whether it has exited, reaping it then (wait() gives the status).
	bool ended();
	void kill_now(int sig);

private:
	pid_t pid_ = -1;
	int out_ = -1;
	bool reaped_ = false;
	int status_ = 0;
};

// pelorix-ubusd on a socket in its own temporary directory.
class BrokerProcess {
public:
	BrokerProcess();
	const std::string &socket() const { return socket_; }
	Child &child() { return *child_; }

private:
	TempDir dir_;
	std::string socket_;
	std::unique_ptr<Child> child_;
};

// ubus-test-server with the given sets, started once it says "ready".
std::unique_ptr<Child> start_test_server(const std::string &socket,
					 const std::vector<std::string> &sets);

// Plays one side of one connection from a script, on its own thread.
class ScriptedPeer {
public:
	struct Step {
		enum Kind { Send, Expect, Close, ExpectClose, Barrier, StopReading } kind;
		Bytes bytes;
		std::string what;	// for messages: "message 5"
	};

	ScriptedPeer();
	~ScriptedPeer();
	ScriptedPeer(const ScriptedPeer &) = delete;
	ScriptedPeer &operator=(const ScriptedPeer &) = delete;

	const std::string &socket() const { return socket_; }
	void add(Step step) { steps_.push_back(std::move(step)); }
	void send(const Bytes &b, const std::string &what = "") { add({Step::Send, b, what}); }
	void expect(const Bytes &b, const std::string &what = "") { add({Step::Expect, b, what}); }
	void close() { add({Step::Close, {}, "close"}); }
	void expect_close() { add({Step::ExpectClose, {}, "close by the other side"}); }
	// Shuts the reading side: from then on every send of the other side
	// fails (EPIPE), whatever it had sent before stays unread.
	void stop_reading() { add({Step::StopReading, {}, "stop reading"}); }
	// Waits for release() before the following steps.
	void barrier() { add({Step::Barrier, {}, "barrier"}); }
	// Messages of the transcript between role and the broker: what the broker
	// sent becomes Send, what role sent becomes Expect.
	void replay(const Transcript &t, const std::string &role, int from = 1, int to = 1 << 30);

	void start();
	void release();
	// Joins the thread; the first deviation from the script, empty if none.
	std::string finish();

private:
	void run();

	TempDir dir_;
	std::string socket_;
	int listen_fd_ = -1;
	std::vector<Step> steps_;
	std::thread thread_;
	std::string error_;
	std::mutex lock_;
	std::condition_variable released_cv_;
	bool released_ = false;
};

// A raw connection to the broker that sends and checks bytes; the ids the
// broker chooses are matched through an IdMap.
class IdMap {
public:
	// Groups of 8 hex digits that stand for ids chosen at run time.
	void add_variables(const Transcript &t);
	// Our own requests: known variables replaced, unknown ones kept as sent.
	Bytes substitute(const Bytes &wire);
	// Compares group by group, binding unbound variables. Empty or the
	// first difference.
	std::string match(const Bytes &expected, const Bytes &actual);
	uint32_t value(uint32_t transcript_id) const;

private:
	std::map<uint32_t, bool> variables_;
	std::map<uint32_t, uint32_t> bound_;
	std::map<uint32_t, uint32_t> reverse_;
};

class RawConn {
public:
	explicit RawConn(const std::string &socket);
	~RawConn();
	RawConn(const RawConn &) = delete;
	RawConn &operator=(const RawConn &) = delete;

	void send(const Bytes &b);
	// Reads exactly n bytes; fewer means the connection closed (or stayed
	// silent far longer than any answer takes).
	Bytes read(size_t n);
	// True when the other side closes without sending anything more.
	bool closed_by_peer();
	void close();
	int fd() const { return fd_; }

private:
	int fd_ = -1;
};

// Frame builder for hand-made messages: header then plain attributes.
Bytes frame(uint8_t type, uint16_t seq, uint32_t peer, const Bytes &attrs);
Bytes attr_u32(uint8_t id, uint32_t v);
Bytes attr_string(uint8_t id, const std::string &s);
Bytes attr_raw(uint8_t id, const Bytes &payload);
Bytes cat(std::initializer_list<Bytes> parts);
