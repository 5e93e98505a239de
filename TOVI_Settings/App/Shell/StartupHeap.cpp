#include "TOVI_Settings/App/Shell/StartupHeap.h"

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
    const std::uintptr_t before = programBreak();
    // A block larger than the heap's free top makes it grow now, by the whole
    // pad; freed, the block stays in the heap, as the pad keeps the top.
    void* volatile growth = std::malloc(::mallinfo2().keepcost + 1);
    std::free(growth);
    const std::uintptr_t after = programBreak();
    // Only whole 2 MB pages can be huge; the part of the heap already in use stays as it is.
    const std::uintptr_t start = (before + hugePageSize - 1) & ~(hugePageSize - 1);
    if (after > start) ::madvise(reinterpret_cast<void*>(start), after - start, MADV_HUGEPAGE);
}

void releaseStartupHeap() {
    if (!reserved) return;
    reserved = false;
    ::mallopt(M_TOP_PAD, defaultTopPad);
}

} // namespace tovi
