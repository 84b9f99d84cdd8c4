/*
 * Intrusive circular doubly linked list, the shape libubox users expect.
 * Valid C and C++.
 */
#ifndef LIBUBOX_LIST_H
#define LIBUBOX_LIST_H

#include <stdbool.h>
#include <stddef.h>

#ifndef container_of
/* Links structures into a ring through a list_head embedded in each, with a separate list_head as
   the anchor. An empty list is an anchor pointing at itself, so inserting and unlinking need no
   null checks, but an anchor must be initialised before use. The entry macros get from a link back
   to its structure by subtracting the member's offset. Nothing here allocates, frees or locks; the
   caller owns the entries. */
#define container_of(ptr, type, member) \
	((type *)((char *)(ptr) - offsetof(type, member)))
#endif

struct list_head {
	struct list_head *next;
	struct list_head *prev;
};

#define LIST_HEAD_INIT(name) { &(name), &(name) }
#define LIST_HEAD(name) struct list_head name = LIST_HEAD_INIT(name)

static inline void INIT_LIST_HEAD(struct list_head *list)
{
	list->next = list;
	list->prev = list;
}

static inline bool list_empty(const struct list_head *head)
{
	return head->next == head;
}

static inline bool list_is_first(const struct list_head *list, const struct list_head *head)
{
	return list->prev == head;
}

static inline bool list_is_last(const struct list_head *list, const struct list_head *head)
{
	return list->next == head;
}

/* prev and next must be neighbours. In an empty list both are the head, which ends up pointing at
   item both ways. */
static inline void _list_insert(struct list_head *item, struct list_head *prev,
				struct list_head *next)
{
	next->prev = item;
	item->next = next;
	item->prev = prev;
	prev->next = item;
}

/* Inserts right after head (stack order). */
static inline void list_add(struct list_head *item, struct list_head *head)
{
	_list_insert(item, head, head->next);
}

/* Inserts right before head, i.e. at the end (queue order). */
static inline void list_add_tail(struct list_head *item, struct list_head *head)
{
	_list_insert(item, head->prev, head);
}

static inline void list_del(struct list_head *entry)
{
	entry->next->prev = entry->prev;
	entry->prev->next = entry->next;
	/* The entry is left with null links, so it must be added again before another list_del. */
	entry->next = entry->prev = NULL;
}

/* Leaves the entry linked to itself, so list_empty on it is true and a repeated call changes
   nothing else. */
static inline void list_del_init(struct list_head *entry)
{
	entry->next->prev = entry->prev;
	entry->prev->next = entry->next;
	INIT_LIST_HEAD(entry);
}

static inline void list_move(struct list_head *entry, struct list_head *head)
{
	list_del(entry);
	list_add(entry, head);
}

static inline void list_move_tail(struct list_head *entry, struct list_head *head)
{
	list_del(entry);
	list_add_tail(entry, head);
}

#define list_entry(ptr, type, field) container_of(ptr, type, field)
/* On an empty list this yields an address computed from the head, not an entry; test list_empty
   first. */
#define list_first_entry(ptr, type, field) list_entry((ptr)->next, type, field)
#define list_last_entry(ptr, type, field) list_entry((ptr)->prev, type, field)

/* Reads p->next after the body, so the body must not unlink p. */
#define list_for_each(p, head) \
	for (p = (head)->next; p != (head); p = p->next)

/* n is fetched before the body runs, so p may be unlinked or freed there, but n must stay linked. */
#define list_for_each_safe(p, n, head) \
	for (p = (head)->next, n = p->next; p != (head); p = n, n = p->next)

/* Ends when the link reached is the head itself; after a full pass p is therefore no real entry. */
#define list_for_each_entry(p, h, field) \
	for (p = list_first_entry(h, __typeof__(*p), field); &p->field != (h); \
	     p = list_entry(p->field.next, __typeof__(*p), field))

#define list_for_each_entry_safe(p, n, h, field) \
	for (p = list_first_entry(h, __typeof__(*p), field), \
	     n = list_entry(p->field.next, __typeof__(*p), field); &p->field != (h); \
	     p = n, n = list_entry(n->field.next, __typeof__(*n), field))

#endif
