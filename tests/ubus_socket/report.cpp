/*
 * Makes each library call and turns its outcome into a line of text, appended to lines in the
 * order things happen. Data handler output therefore comes before the line of the call that caused
 * it, because that line is written once the call has returned. The id from a lookup stays in the
 * Reporter for later calls, and the handler count runs on across calls.
 */
#include "report.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <regex>

namespace {

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char *fmt, ...)
{
	// A formatted line is cut at 511 characters.
	char buf[512];
	va_list ap;
	va_start(ap, fmt);
	std::vsnprintf(buf, sizeof(buf), fmt, ap);
	va_end(ap);
	return buf;
}

// Travels through the library as caller data and is printed by the handler, which shows that the
// pointer arrives unchanged.
const char priv_text[] = "PRIV";

} // namespace

Reporter::Reporter(const std::string &socket) : ctx_(ubus_connect(socket.c_str()))
{
	if (ctx_)
		say(format("connected, local_id=%08x", ctx_->local_id));
}

Reporter::~Reporter()
{
	ubus_free(ctx_);
}

int Reporter::lookup(const char *path, uint32_t preset)
{
	// The output starts from preset, so the report shows whether a failed lookup left it alone.
	id = preset;
	int rc = ubus_lookup_id(ctx_, path, &id);
	say(format("lookup %s -> rc=%d (%s) id=%08x", path, rc, ubus_strerror(rc), id));
	return rc;
}

void Reporter::on_data(ubus_request *req, int type, blob_attr *msg)
{
	// Slot 0 holds the Reporter and slot 1 the text; the array lives in invoke(), which outlasts
	// every handler call.
	auto *self = static_cast<Reporter *>(static_cast<void **>(req->priv)[0]);
	const char *priv = static_cast<const char *>(static_cast<void **>(req->priv)[1]);
	std::string bytes;
	auto *p = reinterpret_cast<const uint8_t *>(msg);
	for (size_t i = 0; i < blob_raw_len(msg); i++)
		bytes += format(" %02x", p[i]);
	self->handler_calls++;
	self->say(format("  handler call %d: type=%d msg id=%u extended=%d blob_len=%zu bytes:%s",
			 self->handler_calls, type, blob_id(msg), blob_is_extended(msg) ? 1 : 0,
			 blob_len(msg), bytes.c_str()));
	self->say(format("  priv=%s", priv));
}

int Reporter::invoke(uint32_t obj, const char *method, blob_attr *msg, int timeout)
{
	void *priv[2] = {this, const_cast<char *>(priv_text)};
	auto start = std::chrono::steady_clock::now();
	int rc = ubus_invoke_fd(ctx_, obj, method, msg, on_data, priv, timeout, -1);
	auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
		std::chrono::steady_clock::now() - start).count();
	say(format("invoke %08x %s timeout=%d -> rc=%d (%s) after %lld ms, handler calls so far=%d",
		   obj, method, timeout, rc, ubus_strerror(rc), static_cast<long long>(ms),
		   handler_calls));
	return rc;
}

int Reporter::invoke_without_handler(uint32_t obj, const char *method)
{
	int rc = ubus_invoke_fd(ctx_, obj, method, nullptr, nullptr, nullptr, 15000, -1);
	say(format("invoke without handler -> rc=%d", rc));
	return rc;
}

std::vector<std::string> without_timing(const std::vector<std::string> &lines)
{
	// Turns "rc=0 (...) after 12 ms, handler" into "rc=0 (...), handler".
	static const std::regex after(R"( after \d+ ms)");
	std::vector<std::string> out;
	for (const auto &l : lines)
		out.push_back(std::regex_replace(l, after, ""));
	return out;
}
