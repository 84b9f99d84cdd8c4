/*
 * Event loop: descriptor watches and one-shot timers, run by uloop_run.
 *
 * One loop per process. Registration may happen from any thread (it is
 * guarded); callbacks run on the thread inside uloop_run. uloop_init only
 * marks the loop ready: it opens nothing and leaves signal dispositions
 * alone. uloop_run, while it runs, makes SIGINT and SIGTERM end the loop
 * if they still have their default disposition, and restores them when it
 * returns. Valid C and C++.
 */
#ifndef LIBUBOX_ULOOP_H
#define LIBUBOX_ULOOP_H

#include <stdbool.h>
#include <stdint.h>
#include <sys/time.h>

#include "list.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ULOOP_READ		(1 << 0)
#define ULOOP_WRITE		(1 << 1)
#define ULOOP_EDGE_TRIGGER	(1 << 2)
#define ULOOP_BLOCKING		(1 << 3)
#define ULOOP_EVENT_MASK	(ULOOP_READ | ULOOP_WRITE)

struct uloop_fd;
struct uloop_timeout;

typedef void (*uloop_fd_handler)(struct uloop_fd *u, unsigned int events);
typedef void (*uloop_timeout_handler)(struct uloop_timeout *t);

struct uloop_fd {
	uloop_fd_handler cb;
	int fd;
	bool eof;
	bool error;
	bool registered;
	uint8_t flags;
};

struct uloop_timeout {
	struct list_head list;
	bool pending;
	uloop_timeout_handler cb;
	struct timeval time;
};

int uloop_init(void);
/* Runs until uloop_end, a handled SIGINT/SIGTERM, or (timeout >= 0) that
 * many milliseconds. Returns the number of the signal that ended it, or 0. */
int uloop_run_timeout(int timeout);
int uloop_run(void);
void uloop_end(void);
bool uloop_cancelling(void);
void uloop_done(void);

/* Watches fd for the ULOOP_READ/ULOOP_WRITE events in flags; calling it
 * again on a registered watch changes its flags. */
int uloop_fd_add(struct uloop_fd *sock, unsigned int flags);
int uloop_fd_delete(struct uloop_fd *sock);

int uloop_timeout_add(struct uloop_timeout *timeout);
int uloop_timeout_set(struct uloop_timeout *timeout, int msecs);
int uloop_timeout_cancel(struct uloop_timeout *timeout);
/* Milliseconds until it fires, 0 if overdue, -1 if not pending. */
int uloop_timeout_remaining(struct uloop_timeout *timeout);
int64_t uloop_timeout_remaining64(struct uloop_timeout *timeout);

#ifdef __cplusplus
}
#endif

#endif
