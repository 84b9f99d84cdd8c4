/*
 * Sleeps on through signals: nanosleep writes the unslept remainder back into interval.
 */
#include "common/sleep.h"

#include <cerrno>

void sleep_whole(struct timespec interval)
{
	while (::nanosleep(&interval, &interval) != 0 && errno == EINTR) {
	}
}
