// A small HTTP server on 127.0.0.1 for the download test. Targets under
// "/found" get 200 and a short body, everything else 404. Every request
// target is recorded as it arrived (still percent-encoded).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class HttpServer {
public:
	HttpServer();  // listens on a free port and serves on its own thread
	~HttpServer(); // stops serving and joins
	HttpServer(const HttpServer &) = delete;
	HttpServer &operator=(const HttpServer &) = delete;

	std::string url(const std::string &target) const;
	std::vector<std::string> targets() const;

private:
	void serve();
	void answer(int conn);

	int listen_fd_ = -1;
	int stop_[2] = {-1, -1};
	uint16_t port_ = 0;
	mutable std::mutex mutex_;
	std::vector<std::string> targets_;
	std::thread thread_;
};

// "%27" and friends back to their bytes.
std::string percent_decode(const std::string &text);
