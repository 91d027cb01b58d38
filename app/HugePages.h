#pragma once
// A tree of 200,000 entries is some 50 MB of small allocations; on 4 KiB pages
// the page faults alone cost as much as reading the image. glibc backs its heap
// with huge pages only when told so before the program starts, so the program
// starts itself again once with the tunable set.

namespace vel {

// Replaces the process with a fresh start of the same program and arguments,
// the heap backed by huge pages. Returns (and changes nothing) when the caller
// set glibc tunables of their own, this is already the fresh start, or the
// start fails.
void RestartWithHugePageHeap(char** argv);

}  // namespace vel
