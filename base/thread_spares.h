// What a thread keeps between calls (its request buffer, spare list
// entries, the client's spent context) is freed when the thread ends by a
// pthread key destructor, not a thread_local one: glibc runs the C++
// thread_local destructors first, and a host's own thread_local or key
// destructor may still call in after them. A thread whose spares have been
// freed keeps none from then on: its calls allocate and free as they go.
#pragma once

enum class SparePhase : unsigned char { none, kept, gone };

// One kind of spare: release frees the calling thread's spares of that kind.
struct SpareKind {
	void (*release)();
};

// Whether the calling thread may keep a spare of this kind, given its phase
// (a trivially destructible thread_local of the caller's): the first time,
// arranges for release at the thread's exit. False once the spares are
// gone or when nothing can be arranged.
bool may_keep_spares(const SpareKind &kind, SparePhase &phase);
