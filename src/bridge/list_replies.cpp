// Handlers that turn a daemon "list" reply into a linked list of entries.
#include "bridge/bridge.h"
#include "common/export_guard.h"
#include "common/thread_spares.h"
#include "common/trace.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FreeDeleter {
	void operator()(void *p) const { std::free(p); }
};
template <typename T> using Unique = std::unique_ptr<T, FreeDeleter>;

// Elements of a list parsed in stack storage; longer lists use the heap.
constexpr int stack_elements = 64;
// Entries freed on a thread wait for its next list, up to as many as a
// device table holds, so a host that reads lists again and again allocates
// no new ones.
constexpr int spare_limit = 64;

template <typename Entry> struct SpareEntries {
	pelorix_list_head *top; // chained through list.next
	int count;
	SparePhase phase;
};
template <typename Entry> constinit thread_local SpareEntries<Entry> spares_of = {};

template <typename Entry> void release_spares()
{
	SpareEntries<Entry> &spares = spares_of<Entry>;
	while (spares.top) {
		pelorix_list_head *next = spares.top->next;
		std::free(pelorix_list_entry(spares.top, Entry));
		spares.top = next;
	}
	spares.count = 0;
	spares.phase = SparePhase::gone;
}
template <typename Entry> constexpr SpareKind spare_kind = {release_spares<Entry>};

// A zeroed entry, a spare one when this thread has one.
template <typename Entry> Entry *new_entry()
{
	SpareEntries<Entry> &spares = spares_of<Entry>;
	if (!spares.top)
		return static_cast<Entry *>(std::calloc(1, sizeof(Entry)));
	Entry *entry = pelorix_list_entry(spares.top, Entry);
	spares.top = spares.top->next;
	spares.count--;
	std::memset(entry, 0, sizeof(Entry));
	return entry;
}

template <typename Entry> void drop_entry(Entry *entry)
{
	SpareEntries<Entry> &spares = spares_of<Entry>;
	if (spares.count == spare_limit || !may_keep_spares(spare_kind<Entry>, spares.phase)) {
		std::free(entry);
		return;
	}
	entry->list.next = spares.top;
	spares.top = &entry->list;
	spares.count++;
}

void link_tail(pelorix_list_head *head, pelorix_list_head *node)
{
	node->next = head;
	node->prev = head->prev;
	head->prev->next = node;
	head->prev = node;
}

// Entries already linked, counted up to stop.
int linked_entries(const pelorix_list_head *head, int stop)
{
	int n = 0;
	for (const pelorix_list_head *p = head->next; p && p != head && n < stop; p = p->next)
		n++;
	return n;
}

// Appends one entry per element table, in array order, until the list holds
// the entry's limit: a reply may come as several data messages. Every entry
// counts against the request's byte cap.
template <typename Entry> int build_list(void *dest, blob_attr **elements, int count)
{
	using Table = ReplyTable<Entry>;
	auto *head = static_cast<pelorix_list_head *>(dest);
	if (!head)
		return 1;
	if constexpr (Table::limit != INT_MAX)
		count = std::min(count, Table::limit - linked_entries(head, Table::limit));
	for (int i = 0; i < count; i++) {
		blob_attr *tb[Table::field_count];
		parse_table<Table>(elements[i], tb);
		if (!head->prev)
			continue;
		// Entries as small as an empty table would otherwise multiply
		// what a flood costs.
		if (!charge_reply_bytes(sizeof(Entry)))
			break;
		Entry *entry = new_entry<Entry>();
		if (!entry)
			continue;
		link_tail(head, &entry->list);
		fill_record(entry, Table::copy, tb);
	}
	return 0;
}

template <typename Entry> int free_list(pelorix_list_head *head)
{
	if (!head)
		return 1;
	if (!head->next || !head->prev) {
		// Never initialised: nothing was ever linked to it.
		pelorix_list_init(head);
		return 0;
	}
	for (pelorix_list_head *p = head->next, *next; p != head; p = next) {
		next = p->next;
		p->prev->next = p->next;
		p->next->prev = p->prev;
		drop_entry(pelorix_list_entry(p, Entry));
	}
	return 0;
}

template <typename Entry>
void receive_list(ubus_request *req, blob_attr *msg, pelorix_entry_builder builder)
{
	using Table = ReplyTable<Entry>;
	blob_attr *array = nullptr;
	ReplyContext *reply = reply_envelope(req, msg, Table::traces, BLOBMSG_TYPE_ARRAY, &array,
					     Table::quiet_request);
	if (!reply)
		return;
	UbusArray list = {array, BLOBMSG_TYPE_TABLE};
	get_vorna_ubus_array(&list, reply->dest, builder);
}

} // namespace

void get_vorna_ubus_array(UbusArray *array, void *dest, pelorix_entry_builder builder)
try {
	if (!array || !array->array || array->type > 9) {
		trace_bridge(523, "get_vorna_ubus_array");
		return;
	}
	int count = blobmsg_check_array(array->array, array->type);
	if (count <= 0 || !builder)
		return;
	// Lists as long as any real reply are parsed without the heap.
	blobmsg_policy policy_room[stack_elements];
	blob_attr *slot_room[stack_elements];
	Unique<blobmsg_policy> policy_heap;
	Unique<blob_attr *> slot_heap;
	blobmsg_policy *policy = policy_room;
	blob_attr **slots = slot_room;
	if (count > stack_elements) {
		policy_heap.reset(static_cast<blobmsg_policy *>(std::calloc(count, sizeof(blobmsg_policy))));
		slot_heap.reset(static_cast<blob_attr **>(std::calloc(count, sizeof(blob_attr *))));
		if (!policy_heap || !slot_heap)
			return;
		policy = policy_heap.get();
		slots = slot_heap.get();
	}
	for (int i = 0; i < count; i++)
		policy[i] = {nullptr, static_cast<enum blobmsg_type>(array->type)};
	blobmsg_parse_array(policy, count, slots, blobmsg_data(array->array),
			    blobmsg_data_len(array->array));
	builder(dest, slots, count);
}
EXPORT_FAILS_WITH()

#define LIST_HANDLER(function, Entry, release) \
	void function(struct ubus_request *req, int, struct blob_attr *msg) \
	try { \
		HANDLER_OF(Entry, function); \
		receive_list<Entry>(req, msg, build_list<Entry>); \
	} \
	EXPORT_FAILS_WITH() \
	int release(struct pelorix_list_head *head) \
	try { \
		return free_list<Entry>(head); \
	} \
	EXPORT_FAILS_WITH(1)

PELORIX_LIST_HANDLERS(LIST_HANDLER)
