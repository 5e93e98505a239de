#include "TOVI_Settings/App/Shell/StartupHeap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tovi {

namespace {

constexpr int reserveSize = 32 << 20;
constexpr std::uintptr_t hugePageSize = 2 << 20;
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
    // A block nearly the reserve's size and larger than the heap's free top is
    // larger than any block freed before too, so the heap grows now, by the
    // block and the pad; freed, the block joins the top, which the pad keeps
    // that large. A top that holds the reserve already (left by earlier work,
    // or by a reserve made and released before) is used as it is.
    if (const size_t free = ::mallinfo2().keepcost; free < static_cast<size_t>(reserveSize)) {
        void* volatile growth = std::malloc(std::max<size_t>(free + 1, reserveSize - hugePageSize));
        std::free(growth);
    }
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
