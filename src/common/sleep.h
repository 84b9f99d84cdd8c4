// Sleeps that last their whole interval although the host's signals (an
// interval timer, say) interrupt them.
#pragma once

#include <ctime>

void sleep_whole(struct timespec interval);
