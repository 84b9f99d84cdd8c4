/*
 * Turns a handler's reply into no answer, a deferred one, or one or more data messages, as the
 * fault demands. Deferred requests wait in one shared list: hold adds an entry, its timer leads to
 * fire, and fire runs the entry's callback and completes the request. Silent requests stay in that
 * list without a timer until drop_pending_answers clears it.
 */
#include "answer.h"

#include <cstring>
#include <list>
#include <vector>

namespace {

// A copy of one attribute, kept word-aligned.
class Blob {
public:
	Blob() = default;
	Blob(const void *attr, size_t len) : words_((len + 3) / 4)
	{
		std::memcpy(words_.data(), attr, len);
	}
	blob_attr *get() { return words_.empty() ? nullptr : reinterpret_cast<blob_attr *>(words_.data()); }

private:
	std::vector<uint32_t> words_;
};

Blob copy_of(blob_attr *attr)
{
	return attr ? Blob(attr, blob_raw_len(attr)) : Blob();
}

// The test's bytes as the payload of a message head.
Blob raw_reply(const std::string &bytes)
{
	blob_buf buf{};
	blob_buf_init(&buf, 0);
	blob_put_raw(&buf, bytes.data(), static_cast<unsigned>(bytes.size()));
	Blob b = copy_of(buf.head);
	blob_buf_free(&buf);
	return b;
}

struct Pending {
	uloop_timeout timer{};
	ubus_context *ctx = nullptr;
	ubus_request_data req{};
	Finish finish;
};

// A list, because uloop keeps the address of each running timer and a growing vector would move
// the entries.
std::list<Pending> pending;

void fire(uloop_timeout *t)
{
	for (auto it = pending.begin(); it != pending.end(); ++it) {
		if (&it->timer != t)
			continue;
		// The entry leaves the list before finish runs, so finish may itself hold or drop requests
		// without destroying the data it is using.
		Pending p = std::move(*it);
		pending.erase(it);
		int status = p.finish(p.ctx, &p.req);
		ubus_complete_deferred_request(p.ctx, &p.req, status);
		return;
	}
}

Pending &hold(ubus_context *ctx, ubus_request_data *req)
{
	Pending &p = pending.emplace_back();
	p.ctx = ctx;
	ubus_defer_request(ctx, req, &p.req);
	return p;
}

} // namespace

void answer_later(ubus_context *ctx, ubus_request_data *req, int ms, Finish finish)
{
	Pending &p = hold(ctx, req);
	p.finish = std::move(finish);
	p.timer.cb = fire;
	uloop_timeout_set(&p.timer, ms);
}

void drop_pending_answers()
{
	for (Pending &p : pending)
		uloop_timeout_cancel(&p.timer);
	pending.clear();
}

int answer(ubus_context *ctx, ubus_request_data *req, blob_attr *reply, const Fault *fault)
{
	auto is = [fault](FaultKind k) { return fault && fault->kind == k; };
	if (is(FaultKind::Silent)) {
		hold(ctx, req);
		return 0;
	}
	Blob data = is(FaultKind::Raw) ? raw_reply(fault->bytes) : copy_of(reply);
	int status = is(FaultKind::Status) ? fault->status : 0;
	if (is(FaultKind::Delay)) {
		answer_later(ctx, req, fault->ms, [data, status](ubus_context *c, ubus_request_data *r) mutable {
			if (data.get())
				ubus_send_reply(c, r, data.get());
			return status;
		});
		return 0;
	}
	// Without a flood the target is 0 and the loop sends once. With size 1000 and a 400-byte reply
	// it sends three times (400, 800, 1200).
	size_t flood = is(FaultKind::Flood) ? static_cast<size_t>(fault->size) : 0;
	size_t sent = 0;
	do {
		if (!data.get() || ubus_send_reply(ctx, req, data.get()) != 0)
			break;
		sent += blob_raw_len(data.get());
	} while (sent < flood);
	return status;
}
