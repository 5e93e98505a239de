#pragma once

namespace tovi {

// Opening the window touches some 7 MB of fresh memory (the backing store of
// the window alone is 3 MB at 1080 × 720), and every fresh page costs the start
// a page fault; on a virtual machine such a fault can take 10 µs or more. The
// reserve grows the heap at once until its free top holds 32 MB and asks the
// kernel to back that top with 2 MB pages where it can, so those 7 MB take a
// handful of faults instead of some 1,800. Blocks under 32 MB, the most glibc's adaptive threshold allows,
// come from the heap rather than from mappings of their own.
// Call it first thing in main; both calls are harmless where transparent huge
// pages are off.
void reserveStartupHeap();

// Once the first frame is shown: the heap grows and shrinks in glibc's usual
// small steps again, so a pane's memory goes back to the system when freed.
void releaseStartupHeap();

} // namespace tovi
