// The on/off setters of every family as one kind of case: the value given,
// the status returned and the one request sent, or none.
#pragma once

#include "pelorix.h"

#include "support/sim.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <vector>

namespace api_test {

struct SwitchCase {
	pelorix_status (*set)(uint32_t);
	uint32_t on;
	pelorix_status status;
	std::optional<sim::Request> sent;
};

// Each case from a reset daemon: its status, and exactly its request.
inline void expect_switch_cases(std::span<const SwitchCase> cases)
{
	for (const SwitchCase &c : cases) {
		sim::reset();
		EXPECT_EQ(c.set(c.on), c.status) << c.on;
		std::vector<sim::Request> expected;
		if (c.sent)
			expected.push_back(*c.sent);
		EXPECT_EQ(sim::requests(), expected) << c.on;
	}
}

} // namespace api_test
