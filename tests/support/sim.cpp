#include "support/sim.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libubox/blob.h>
#include <libubox/blobmsg.h>
#include <libubus.h>
}

namespace sim {
namespace {

const char control_object[] = "pelorix.sim";
constexpr int control_timeout_ms = 10000;

// Ties the blob_buf's memory to a scope, so it is freed even when call() throws.
struct Buffer {
	blob_buf buf{};
	Buffer() { blob_buf_init(&buf, 0); }
	~Buffer() { blob_buf_free(&buf); }
};

using Reader = std::function<void(blob_attr *)>;

// The control calls speak the wire themselves, not through a libubus: the
// system's keeps every message it builds or parses in process-wide buffers,
// and a test calls the daemon while the library's own request waits in
// another thread.
const char broker_socket[] = "/var/run/ubus/ubus.sock";
constexpr uint8_t msg_hello = 0, msg_status = 1, msg_data = 2, msg_lookup = 4, msg_invoke = 5;
constexpr unsigned attr_status = 1, attr_objpath = 2, attr_objid = 3, attr_method = 4,
		   attr_data = 7;
constexpr size_t header_size = 8; // version, type, seq, peer; then the attributes' blob

struct Message {
	uint8_t type = 0;
	std::vector<uint32_t> words; // the attributes' blob, aligned as blob_attr wants

	blob_attr *attrs() { return reinterpret_cast<blob_attr *>(words.data()); }
	blob_attr *find(unsigned id)
	{
		blob_attr *pos;
		size_t rem;
		blob_for_each_attr(pos, attrs(), rem) if (blob_id(pos) == id) return pos;
		return nullptr;
	}
};

class Wire {
public:
	Wire() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
	{
		sockaddr_un sun{};
		sun.sun_family = AF_UNIX;
		std::strncpy(sun.sun_path, broker_socket, sizeof sun.sun_path - 1);
		if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr *>(&sun), sizeof sun) != 0 ||
		    receive().type != msg_hello) {
			close_fd();
			throw std::runtime_error("sim: cannot connect to ubus (not inside pelorix-sandbox?)");
		}
	}
	~Wire() { close_fd(); }
	Wire(const Wire &) = delete;
	Wire &operator=(const Wire &) = delete;

	void send(uint8_t type, uint32_t peer, blob_attr *attrs)
	{
		uint16_t seq = ++seq_;
		uint8_t head[header_size] = {0, type, uint8_t(seq >> 8), uint8_t(seq), uint8_t(peer >> 24),
					     uint8_t(peer >> 16), uint8_t(peer >> 8), uint8_t(peer)};
		if (!write_all(head, sizeof head) || !write_all(attrs, blob_pad_len(attrs)))
			throw std::runtime_error("sim: the broker went away");
	}

	Message receive()
	{
		uint8_t head[header_size];
		blob_attr first;
		if (!read_all(head, sizeof head) || !read_all(&first, sizeof first) ||
		    blob_pad_len(&first) < sizeof first)
			throw std::runtime_error("sim: no answer from the broker");
		Message m;
		m.type = head[1];
		m.words.resize(blob_pad_len(&first) / sizeof(uint32_t));
		std::memcpy(m.words.data(), &first, sizeof first);
		if (!read_all(m.words.data() + 1, blob_pad_len(&first) - sizeof first))
			throw std::runtime_error("sim: no answer from the broker");
		return m;
	}

private:
	bool write_all(const void *data, size_t n)
	{
		for (auto *p = static_cast<const char *>(data); n > 0;) {
			ssize_t w = ::send(fd_, p, n, MSG_NOSIGNAL);
			if (w < 0 && errno == EINTR)
				continue;
			if (w <= 0)
				return false;
			p += w;
			n -= size_t(w);
		}
		return true;
	}
	bool read_all(void *data, size_t n)
	{
		for (auto *p = static_cast<char *>(data); n > 0;) {
			pollfd pfd{fd_, POLLIN, 0};
			int ready = ::poll(&pfd, 1, control_timeout_ms);
			if (ready < 0 && errno == EINTR)
				continue;
			if (ready <= 0)
				return false;
			ssize_t r = ::read(fd_, p, n);
			if (r < 0 && errno == EINTR)
				continue;
			if (r <= 0)
				return false;
			p += r;
			n -= size_t(r);
		}
		return true;
	}
	void close_fd()
	{
		if (fd_ >= 0)
			::close(fd_);
		fd_ = -1;
	}

	int fd_;
	uint16_t seq_ = 0;
};

// Sends, then reads up to the status that ends the request; each data
// message goes to on_data. The status, or -1 when none came.
int request(Wire &w, uint8_t type, uint32_t peer, blob_attr *attrs,
	    const std::function<void(Message &)> &on_data)
{
	w.send(type, peer, attrs);
	for (;;) {
		Message m = w.receive();
		if (m.type == msg_data)
			on_data(m);
		else if (m.type == msg_status)
			return m.find(attr_status) ? int(blob_get_u32(m.find(attr_status))) : -1;
	}
}

std::string status_text(int status)
{
	return status < 0 ? "no status" : ubus_strerror(status);
}

// One method call on the control object; read gets the reply's data.
void call(const char *method, blob_attr *msg, Reader read = [](blob_attr *) {})
{
	Wire w;
	Buffer lookup;
	blob_put_string(&lookup.buf, attr_objpath, control_object);
	uint32_t id = 0;
	bool found = false;
	int status = request(w, msg_lookup, 0, lookup.buf.head, [&](Message &m) {
		if (blob_attr *a = m.find(attr_objid)) {
			id = blob_get_u32(a);
			found = true;
		}
	});
	if (status != 0 || !found)
		throw std::runtime_error(std::string("sim: no ") + control_object + ": " +
					 (status ? status_text(status) : "not found"));
	Buffer invoke;
	blob_put_int32(&invoke.buf, attr_objid, id);
	blob_put_string(&invoke.buf, attr_method, method);
	Buffer empty;
	blob_attr *args = msg ? msg : empty.buf.head;
	blob_put(&invoke.buf, attr_data, blob_data(args), blob_len(args));
	status = request(w, msg_invoke, id, invoke.buf.head, [&](Message &m) {
		if (blob_attr *data = m.find(attr_data))
			read(data);
	});
	if (status != 0)
		throw std::runtime_error(std::string("sim: ") + method + ": " + status_text(status));
}

// The attributes of a table or array, or of a whole reply message.
template <class F>
void each(blob_attr *container, bool message, F f)
{
	blob_attr *pos;
	size_t rem;
	// A reply's attributes start right after its blob head, while those of a table or array start
	// after a further blobmsg header with the name. The wrong macro would read from the wrong
	// offset. A null container gives no iterations, so a missing list reads as empty.
	if (message) {
		blob_for_each_attr(pos, container, rem) f(pos);
	} else {
		blobmsg_for_each_attr(pos, container, rem) f(pos);
	}
}

// The named STRING and ARRAY members of one table (or message).
struct Members {
	// The pointers lead into the reply, so a Members must not be kept beyond the reader callback.
	std::vector<std::pair<std::string, blob_attr *>> all;

	Members(blob_attr *container, bool message)
	{
		each(container, message, [this](blob_attr *a) { all.emplace_back(blobmsg_name(a), a); });
	}
	// Name and type must both match; a member of the right name but another type is passed over.
	blob_attr *find(const char *name, int type) const
	{
		for (const auto &[n, a] : all)
			if (n == name && blobmsg_type(a) == type)
				return a;
		return nullptr;
	}
	// A missing or non-string member reads as empty text.
	std::string text(const char *name) const
	{
		blob_attr *a = find(name, BLOBMSG_TYPE_STRING);
		return a ? blobmsg_get_string(a) : "";
	}
};

Request request_of(blob_attr *table)
{
	Members m(table, false);
	Request r{m.text("object"), m.text("method"), {}};
	each(m.find("fields", BLOBMSG_TYPE_ARRAY), false, [&r](blob_attr *f) {
		Members fm(f, false);
		r.fields.push_back({fm.text("name"), fm.text("type"), fm.text("value")});
	});
	return r;
}

// The words the control object is sent as "kind". Some differ from the enumerators: WrongType
// travels as "type", LongText as "long".
const char *kind_name(FaultKind k)
{
	switch (k) {
	case FaultKind::Silent: return "silent";
	case FaultKind::Delay: return "delay";
	case FaultKind::Missing: return "missing";
	case FaultKind::WrongType: return "type";
	case FaultKind::Extra: return "extra";
	case FaultKind::LongText: return "long";
	case FaultKind::NonTable: return "nontable";
	case FaultKind::Oversize: return "oversize";
	case FaultKind::Raw: return "raw";
	case FaultKind::Status: return "status";
	case FaultKind::Absent: return "absent";
	case FaultKind::Flood: return "flood";
	case FaultKind::Unannounced: return "unannounced";
	}
	return "";
}

// Reading and replacing the state share this call: a null msg only asks, while a msg with "json"
// carries the new state.
std::string state_call(blob_attr *msg)
{
	std::string json;
	call("state", msg, [&json](blob_attr *reply) { json = Members(reply, true).text("json"); });
	return json;
}

} // namespace

std::ostream &operator<<(std::ostream &os, const Field &f)
{
	return os << f.name << ":" << f.type << "=\"" << f.value << "\"";
}

std::ostream &operator<<(std::ostream &os, const Request &r)
{
	os << r.object << " " << r.method << " {";
	// The separator precedes each field but the first, as in: obj get {a:STRING="x", b:INT32="1"}.
	for (size_t i = 0; i < r.fields.size(); i++)
		os << (i ? ", " : "") << r.fields[i];
	return os << "}";
}

void reset()
{
	call("reset", nullptr);
}

std::vector<Request> requests()
{
	std::vector<Request> out;
	call("requests", nullptr, [&out](blob_attr *reply) {
		each(Members(reply, true).find("requests", BLOBMSG_TYPE_ARRAY), false,
		     [&out](blob_attr *t) { out.push_back(request_of(t)); });
	});
	return out;
}

// Fetches the whole record and filters it here, keeping arrival order.
std::vector<Request> requests(const std::string &object, const std::string &method)
{
	std::vector<Request> out;
	for (Request &r : requests())
		if (r.object == object && (method.empty() || r.method == method))
			out.push_back(std::move(r));
	return out;
}

void fault(const Fault &f)
{
	Buffer b;
	blobmsg_add_string(&b.buf, "object", f.object.c_str());
	blobmsg_add_string(&b.buf, "method", f.method.c_str());
	blobmsg_add_string(&b.buf, "kind", kind_name(f.kind));
	// Array elements carry no name, hence the nullptr below. The value returned here must go back
	// to blobmsg_close_array, which fixes up the array's length.
	void *fields = blobmsg_open_array(&b.buf, "fields");
	for (const std::string &name : f.fields)
		blobmsg_add_string(&b.buf, nullptr, name.c_str());
	blobmsg_close_array(&b.buf, fields);
	// Numbers are sent whatever the kind, so a field the kind has no use for still goes out with
	// its default.
	blobmsg_add_u32(&b.buf, "ms", static_cast<uint32_t>(f.ms));
	blobmsg_add_u32(&b.buf, "length", static_cast<uint32_t>(f.length));
	blobmsg_add_u32(&b.buf, "size", static_cast<uint32_t>(f.size));
	blobmsg_add_string(&b.buf, "hex", f.hex.c_str());
	blobmsg_add_u32(&b.buf, "status", static_cast<uint32_t>(f.status));
	blobmsg_add_u32(&b.buf, "times", static_cast<uint32_t>(f.times));
	call("fault", b.buf.head);
}

std::string state()
{
	return state_call(nullptr);
}

void set_state(const std::string &json)
{
	Buffer b;
	blobmsg_add_string(&b.buf, "json", json.c_str());
	state_call(b.buf.head);
}

} // namespace sim
