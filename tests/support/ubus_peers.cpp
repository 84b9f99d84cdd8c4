#include "support/ubus_peers.h"

#include "support/process.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <regex>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Far beyond any answer on a local socket: only a broken peer hits it.
constexpr int silence_ms = 10000;

int listen_unix(const std::string &path)
{
	sockaddr_un sun = {};
	sun.sun_family = AF_UNIX;
	// Copying one byte less than the array into a zeroed struct keeps the path terminated.
	std::strncpy(sun.sun_path, path.c_str(), sizeof(sun.sun_path) - 1);
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&sun), sizeof(sun)) != 0 ||
	    listen(fd, 4) != 0)
		throw std::runtime_error("cannot listen on " + path);
	return fd;
}

// Failure is returned as -1 rather than thrown, so BrokerProcess can keep trying; RawConn turns it
// into an exception.
int connect_unix(const std::string &path)
{
	sockaddr_un sun = {};
	sun.sun_family = AF_UNIX;
	std::strncpy(sun.sun_path, path.c_str(), sizeof(sun.sun_path) - 1);
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&sun), sizeof(sun)) == 0)
		return fd;
	if (fd >= 0)
		::close(fd);
	return -1;
}

// A hangup also counts as readable, so the following read sees end of file. Timeout and poll error
// both give false; an interrupted poll starts again with the full ms.
bool wait_readable(int fd, int ms)
{
	pollfd p = {fd, POLLIN, 0};
	int rc;
	do
		rc = poll(&p, 1, ms);
	while (rc < 0 && errno == EINTR);
	return rc > 0;
}

// Reads up to n bytes; stops early at end of file or long silence.
Bytes read_bytes(int fd, size_t n)
{
	Bytes out;
	out.reserve(n);
	while (out.size() < n) {
		if (!wait_readable(fd, silence_ms))
			break;
		uint8_t buf[65536];
		// The cap at n leaves bytes of the next message in the socket for the next read.
		ssize_t got = recv(fd, buf, std::min(sizeof(buf), n - out.size()), 0);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			break;
		out.insert(out.end(), buf, buf + got);
	}
	return out;
}

bool write_bytes(int fd, const Bytes &b)
{
	size_t off = 0;
	while (off < b.size()) {
		// MSG_NOSIGNAL makes a vanished peer a failed send instead of a SIGPIPE that would end the
		// test program. A short send continues from off.
		ssize_t n = ::send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		off += size_t(n);
	}
	return true;
}

// Reads one big-endian word; memcpy avoids an unaligned access. The caller must ensure i + 4 <=
// b.size().
uint32_t group_at(const Bytes &b, size_t i)
{
	uint32_t v;
	std::memcpy(&v, &b[i], 4);
	return ntohl(v);
}

std::string hex32(uint32_t v)
{
	char buf[9];
	std::snprintf(buf, sizeof(buf), "%08x", v);
	return buf;
}

} // namespace

std::string to_hex(const void *data, size_t len)
{
	return sim::to_hex(data, len, 4);
}

std::string to_hex(const Bytes &bytes)
{
	return to_hex(bytes.data(), bytes.size());
}

// Gives the first entry with that number. Close entries all carry 0.
const TranscriptEntry &Transcript::msg(int n) const
{
	for (const auto &e : entries) {
		if (e.n == n)
			return e;
	}
	throw std::runtime_error(name + ": no message " + std::to_string(n));
}

Transcript load_transcript(const std::string &file)
{
	std::ifstream in(std::string(UBUS_SOCKET_VECTORS) + "/transcripts/" + file);
	if (!in)
		throw std::runtime_error("cannot read transcript " + file);
	// A line "=== 3. broker -> client: DATA ..." yields n 3, from "broker", to "client" and type
	// "DATA".
	static const std::regex title(R"(^=== (\d+)\. (\S+) -> (\S+): (\S+) )");
	static const std::regex closes(R"(^=== (\S+) closes its side)");
	Transcript t;
	t.name = file;
	bool in_report = false;
	std::string line;
	std::smatch m;
	while (std::getline(in, line)) {
		// Report lines count only directly below this heading; the first line of another form ends
		// the report.
		if (line.rfind("# What the calling program reported:", 0) == 0) {
			in_report = true;
			continue;
		}
		if (in_report && line.rfind("#   ", 0) == 0) {
			t.report.push_back(line.substr(4));
			continue;
		}
		in_report = false;
		if (std::regex_search(line, m, title)) {
			t.entries.push_back({std::stoi(m[1]), m[2], m[3], m[4], {}});
		} else if (std::regex_search(line, m, closes)) {
			// With no recipient and number 0, replay() finds nothing to send or expect in such an
			// entry.
			t.entries.push_back({0, m[1], "", "close", {}});
		} else if (line.rfind("hex ", 0) == 0 && !t.entries.empty()) {
			// A message may span several hex lines, which are joined in order under the latest
			// title.
			Bytes b = from_hex(line.substr(4));
			auto &dst = t.entries.back().bytes;
			dst.insert(dst.end(), b.begin(), b.end());
		}
	}
	return t;
}

Child::Child(const std::vector<std::string> &argv)
{
	int p[2];
	if (pipe2(p, O_CLOEXEC) != 0)
		throw std::runtime_error("pipe failed");
	// In a cross build the programs run under the emulator, like the tests.
	std::vector<std::string> words = sim::behind_emulator(UBUS_SOCKET_EMULATOR, argv);
	// Built before the fork, so the child allocates nothing between fork and exec, which matters
	// when other threads may hold the heap's lock.
	std::vector<char *> args = sim::exec_args(words);
	pid_ = fork();
	if (pid_ == 0) {
		// The copy on stdout loses the close-on-exec flag, so it alone survives execv. The parent
		// closes its own write end, or read_line() would not see end of file when the child exits.
		dup2(p[1], STDOUT_FILENO);
		execv(args[0], args.data());
		// _exit skips the exit handlers and stream buffers inherited from the test program.
		_exit(127);
	}
	::close(p[1]);
	out_ = p[0];
	if (pid_ < 0)
		throw std::runtime_error("fork failed");
}

Child::~Child()
{
	if (!reaped_) {
		::kill(pid_, SIGKILL);
		// Reaps the killed child so no zombie is left.
		wait();
	}
	::close(out_);
}

// Reads byte by byte so that nothing past the newline is consumed. End of file or long silence
// returns what has arrived so far, possibly nothing.
std::string Child::read_line()
{
	std::string line;
	char ch;
	while (wait_readable(out_, silence_ms) && ::read(out_, &ch, 1) == 1 && ch != '\n')
		line += ch;
	return line;
}

int Child::wait()
{
	if (!reaped_) {
		while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
		}
		reaped_ = true;
	}
	return status_;
}

bool Child::ended()
{
	if (!reaped_ && waitpid(pid_, &status_, WNOHANG) == pid_)
		reaped_ = true;
	return reaped_;
}

// Leaves the child unreaped; wait() or the destructor collects it.
void Child::kill_now(int sig)
{
	::kill(pid_, sig);
}

BrokerProcess::BrokerProcess()
{
	// Laid out as the default path; the system's ubusd creates the folder
	// of its default socket only, so it is made here.
	::mkdir((dir_.path() + "/run").c_str(), 0755);
	::mkdir((dir_.path() + "/run/ubus").c_str(), 0755);
	socket_ = dir_.path() + "/run/ubus/ubus.sock";
	child_ = std::make_unique<Child>(std::vector<std::string>{UBUSD_PATH, "-s", socket_});
	for (int i = 0; i < silence_ms; i += 5) {
		int fd = connect_unix(socket_);
		if (fd >= 0) {
			::close(fd);
			return;
		}
		if (child_->ended())
			throw std::runtime_error(std::string(UBUSD_PATH) + " " +
						 sim::describe_end(child_->wait()) + " before listening on " +
						 socket_);
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	throw std::runtime_error("broker did not come up on " + socket_);
}

std::unique_ptr<Child> start_test_server(const std::string &socket,
					 const std::vector<std::string> &sets)
{
	std::vector<std::string> argv = {TEST_SERVER_PATH, "-s", socket};
	argv.insert(argv.end(), sets.begin(), sets.end());
	auto child = std::make_unique<Child>(argv);
	if (child->read_line() != "ready")
		throw std::runtime_error(std::string("test server did not get ready") +
					 (child->ended() ? ": " + sim::describe_end(child->wait()) : ""));
	return child;
}

// Listening starts here, so a client may connect before start(); the connection waits in the
// backlog.
ScriptedPeer::ScriptedPeer()
{
	socket_ = dir_.path() + "/ubus.sock";
	listen_fd_ = listen_unix(socket_);
}

ScriptedPeer::~ScriptedPeer()
{
	// Must come before the join, which would otherwise wait for a thread parked at a barrier.
	release();
	if (thread_.joinable())
		thread_.join();
	::close(listen_fd_);
}

// Takes the broker's side towards role for messages from through to, inclusive. With role
// "client", broker -> client is sent and client -> broker is expected; traffic with other parties
// is skipped.
void ScriptedPeer::replay(const Transcript &t, const std::string &role, int from, int to)
{
	for (const auto &e : t.entries) {
		if (e.n < from || e.n > to)
			continue;
		std::string what = t.name + " message " + std::to_string(e.n);
		if (e.from == "broker" && e.to == role)
			send(e.bytes, what);
		else if (e.from == role && e.to == "broker")
			expect(e.bytes, what);
	}
}

void ScriptedPeer::start()
{
	thread_ = std::thread([this] { run(); });
}

// The flag persists, so a release that comes before the thread reaches its barrier is not lost.
// Each barrier clears it, and two releases ahead of one barrier count as one.
void ScriptedPeer::release()
{
	std::lock_guard<std::mutex> g(lock_);
	released_ = true;
	released_cv_.notify_all();
}

// Empty means every step passed. The join is what makes reading error_ without the lock sound.
std::string ScriptedPeer::finish()
{
	if (thread_.joinable())
		thread_.join();
	return error_;
}

void ScriptedPeer::run()
{
	if (!wait_readable(listen_fd_, silence_ms)) {
		error_ = "nobody connected";
		return;
	}
	int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
	for (const Step &s : steps_) {
		switch (s.kind) {
		case Step::Send:
			if (!write_bytes(fd, s.bytes))
				error_ = s.what + ": could not send";
			break;
		case Step::Expect: {
			// Early close or silence gives fewer bytes, so both show up as a mismatch along with
			// what did arrive.
			Bytes got = read_bytes(fd, s.bytes.size());
			if (got != s.bytes)
				error_ = s.what + ": expected\n  " + to_hex(s.bytes) + "\ngot\n  " + to_hex(got);
			break;
		}
		case Step::Close:
			::close(fd);
			// Keeps the cleanup after the loop from closing the descriptor a second time.
			fd = -1;
			break;
		case Step::ExpectClose: {
			Bytes got = read_bytes(fd, 1 << 20);
			if (!got.empty())
				error_ = "expected the other side to close, got\n  " + to_hex(got);
			break;
		}
		case Step::StopReading:
			::shutdown(fd, SHUT_RD);
			break;
		case Step::Barrier: {
			std::unique_lock<std::mutex> g(lock_);
			released_cv_.wait(g, [this] { return released_; });
			released_ = false;
			break;
		}
		}
		// Stops at the first failure, since later steps would only report its consequences.
		if (!error_.empty())
			break;
	}
	if (fd >= 0)
		::close(fd);
}

void IdMap::add_variables(const Transcript &t)
{
	for (const auto &e : t.entries) {
		// The broker picks the HELLO peer (client id) and every id in the
		// OBJID/OBJTYPE attributes of what it sends.
		std::vector<uint32_t> found;
		if (e.type == "HELLO" && e.bytes.size() >= 8)
			found.push_back(group_at(e.bytes, 4));
		// Starts past the 8-byte header and the 4-byte head of the attribute block, as frame()
		// lays them out. Attributes are padded to 4 bytes, so stepping by words meets each head.
		for (size_t i = 12; i + 8 <= e.bytes.size(); i += 4) {
			uint32_t w = group_at(e.bytes, i);
			// The top byte is the attribute id, 3 or 5, and the rest the length 8: a 4-byte head
			// plus a 4-byte value. The id is therefore the next word.
			if (w == 0x03000008 || w == 0x05000008)
				found.push_back(group_at(e.bytes, i + 4));
		}
		// Ids below 1024 are never handed out, so those are plain values.
		for (uint32_t v : found) {
			if (v >= 1024)
				variables_[v] = true;
		}
	}
}

// Rewrites recorded ids to the live ones bound by match(). An id not bound yet is bound to itself,
// so later uses stay consistent.
Bytes IdMap::substitute(const Bytes &wire)
{
	Bytes out = wire;
	for (size_t i = 0; i + 4 <= out.size(); i += 4) {
		uint32_t w = group_at(out, i);
		if (!variables_.count(w))
			continue;
		if (!bound_.count(w)) {
			bound_[w] = w;
			reverse_[w] = w;
		}
		uint32_t v = htonl(bound_[w]);
		std::memcpy(&out[i], &v, 4);
	}
	return out;
}

// Returns an empty string on a match, else the first difference. Ids bound along the way stay
// bound for later messages.
std::string IdMap::match(const Bytes &expected, const Bytes &actual)
{
	if (expected.size() != actual.size())
		return "length " + std::to_string(actual.size()) + ", expected " +
		       std::to_string(expected.size());
	for (size_t i = 0; i < expected.size(); i += 4) {
		// Fewer than 4 bytes are left, too few for an id, so they are compared as they are.
		if (i + 4 > expected.size()) {
			if (!std::equal(expected.begin() + long(i), expected.end(), actual.begin() + long(i)))
				return "tail differs";
			break;
		}
		uint32_t e = group_at(expected, i), a = group_at(actual, i);
		if (variables_.count(e)) {
			auto it = bound_.find(e);
			if (it == bound_.end()) {
				// Keeps the mapping one to one. If recorded 00001234 first meets live 00005678,
				// every later 00001234 must be 00005678 again, and no other recorded id may take
				// 00005678.
				if (a < 1024 || reverse_.count(a))
					return "id " + hex32(a) + " at byte " + std::to_string(i) +
					       " reserved or already taken";
				bound_[e] = a;
				reverse_[a] = e;
				continue;
			}
			if (it->second != a)
				return "byte " + std::to_string(i) + ": id " + hex32(a) + ", expected the id of " +
				       hex32(e) + " (" + hex32(it->second) + ")";
		} else if (e != a) {
			return "byte " + std::to_string(i) + ": " + hex32(a) + ", expected " + hex32(e);
		}
	}
	return {};
}

// 0 means not bound yet; bound ids are 1024 or more, so the two cannot be confused.
uint32_t IdMap::value(uint32_t transcript_id) const
{
	auto it = bound_.find(transcript_id);
	return it == bound_.end() ? 0 : it->second;
}

RawConn::RawConn(const std::string &socket) : fd_(connect_unix(socket))
{
	if (fd_ < 0)
		throw std::runtime_error("cannot connect to " + socket);
}

RawConn::~RawConn()
{
	close();
}

void RawConn::send(const Bytes &b)
{
	write_bytes(fd_, b);
}

Bytes RawConn::read(size_t n)
{
	return read_bytes(fd_, n);
}

bool RawConn::closed_by_peer()
{
	return read_bytes(fd_, 1).empty();
}

void RawConn::close()
{
	if (fd_ >= 0)
		::close(fd_);
	// Makes a second close harmless, such as the destructor's after an explicit one.
	fd_ = -1;
}

namespace {

void put_be32(Bytes &b, uint32_t v)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		b.push_back(uint8_t(v >> shift));
}

} // namespace

Bytes attr_raw(uint8_t id, const Bytes &payload)
{
	Bytes b;
	// The length covers head and payload but not the padding. A 3-byte payload gives length 7 and
	// one zero byte, 8 bytes in all.
	put_be32(b, uint32_t(id) << 24 | uint32_t(4 + payload.size()));
	b.insert(b.end(), payload.begin(), payload.end());
	while (b.size() % 4)
		b.push_back(0);
	return b;
}

Bytes attr_u32(uint8_t id, uint32_t v)
{
	Bytes p;
	put_be32(p, v);
	return attr_raw(id, p);
}

Bytes attr_string(uint8_t id, const std::string &s)
{
	Bytes p(s.begin(), s.end());
	// The terminator is part of the payload and counts in the length: "ab" has 3 payload bytes.
	p.push_back(0);
	return attr_raw(id, p);
}

Bytes cat(std::initializer_list<Bytes> parts)
{
	Bytes out;
	for (const auto &p : parts)
		out.insert(out.end(), p.begin(), p.end());
	return out;
}

// Lays out the 8-byte header with seq and peer big-endian, then the head of the attribute block,
// whose length includes itself. Empty attrs give 12 bytes ending in the word 4.
Bytes frame(uint8_t type, uint16_t seq, uint32_t peer, const Bytes &attrs)
{
	Bytes b = {0, type, uint8_t(seq >> 8), uint8_t(seq)};
	put_be32(b, peer);
	put_be32(b, uint32_t(4 + attrs.size()));
	b.insert(b.end(), attrs.begin(), attrs.end());
	return b;
}
