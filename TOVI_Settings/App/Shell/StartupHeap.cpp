#include "TOVI_Settings/App/Shell/StartupHeap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace tovi {

namespace {

constexpr int reserveSize = 32 << 20;
constexpr std::uintptr_t hugePageSize = 2 << 20;
// Free blocks as large as the reserve inside the heap passed over at most.
constexpr size_t maxHeld = 16;
// glibc's own default for the heap's growth step.
constexpr int defaultTopPad = 128 << 10;

bool reserved = false;

std::uintptr_t programBreak() { return reinterpret_cast<std::uintptr_t>(::sbrk(0)); }

} // namespace

void reserveStartupHeap() {
    if (reserved) return;
    reserved = true;
    ::mallopt(M_MMAP_THRESHOLD, reserveSize);
    ::mallopt(M_TOP_PAD, reserveSize);
    // A block nearly the reserve's size and larger than the heap's free top
    // grows the heap, by the block and the pad, unless a free block inside the
    // heap is as large (left by earlier work): such blocks are held until one
    // comes from the top. Freed, that one joins the top, which the pad keeps
    // that large. A top that holds the reserve already (left by earlier work,
    // or by a reserve made and released before) is used as it is.
    std::vector<void*> held;
    held.reserve(maxHeld);  // no allocation of its own moves the break in between
    for (size_t free; (free = ::mallinfo2().keepcost) < static_cast<size_t>(reserveSize) && held.size() < maxHeld;) {
        const std::uintptr_t before = programBreak();
        void* block = std::malloc(std::max<size_t>(free + 1, reserveSize - hugePageSize));
        if (!block) break;
        held.push_back(block);
        if (programBreak() != before) break;
    }
    for (void* block : held) std::free(block);
    const std::uintptr_t end = programBreak();
    const std::uintptr_t top = end - ::mallinfo2().keepcost;
    // Only whole 2 MB pages can be huge; the part of the heap in use stays as it is.
    const std::uintptr_t start = (top + hugePageSize - 1) & ~(hugePageSize - 1);
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

void releaseStartupHeap() {
    if (!reserved) return;
    reserved = false;
    ::mallopt(M_TOP_PAD, defaultTopPad);
}

} // namespace tovi
