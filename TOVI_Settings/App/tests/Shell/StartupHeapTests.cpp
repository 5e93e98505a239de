#include "TOVI_Settings/App/Shell/StartupHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Mapping {
    std::string header; // range, rights, offset, device, inode and name
    std::string flags;  // the VmFlags line
};

Mapping mappingHolding(std::uintptr_t address) {
    std::ifstream smaps("/proc/self/smaps");
    Mapping found;
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long from = 0;
        unsigned long to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2) {
            inside = address >= from && address < to;
            if (inside) found.header = line;
        } else if (inside && line.starts_with("VmFlags:")) {
            found.flags = line + ' ';
        }
    }
    return found;
}

std::uintptr_t programBreak() { return reinterpret_cast<std::uintptr_t>(::sbrk(0)); }

constexpr std::size_t megabytes = std::size_t{1} << 20;

// What a test that freed large blocks leaves behind: a heap whose free top is
// larger than the reserve, which glibc's adaptive thresholds allow.
void leaveAGrownHeap() {
    const std::size_t top = ::mallinfo2().keepcost;
    if (top > 32 * megabytes) return;
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TOP_PAD, 48 << 20);
    void* volatile block = std::malloc(std::max(top + 1, 30 * megabytes));
    std::free(block);
    ::mallopt(M_TOP_PAD, 128 << 10);
}

// What a test that freed a large block below blocks it keeps leaves behind: a
// free block inside the heap as large as the reserve, the free top small.
std::vector<void*> kept;
void leaveALargeFreeBlockInside() {
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    while (::mallinfo2().keepcost > megabytes)
        kept.push_back(std::malloc(std::min(::mallinfo2().keepcost / 2, 16 * megabytes)));
    void* const large = std::malloc(31 * megabytes);
    // Kept blocks above it, so that freed it stays apart from the top.
    while (kept.empty() || kept.back() < large) kept.push_back(std::malloc(64 << 10));
    std::free(large);
}

} // namespace

// However the heap was left, and however often the program starts it: the
// free top holds the reserve, advised for huge pages, and a window's backing
// store at 1080 × 720 comes from it, not from a mapping of its own.
TEST(StartupHeap, GrowsTheHeapAdvisedForHugePagesAndServesTheBackingStoreFromIt) {
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage"))
        GTEST_SKIP() << "this kernel has no transparent huge pages";
    const struct {
        const char* name;
        void (*before)();
    } cases[] = {
        {"as the program has it", [] {}},
        {"a second time", [] {}},
        {"after another test grew the heap", leaveAGrownHeap},
        {"after another test left a large free block inside the heap", leaveALargeFreeBlockInside},
    };
    for (const auto& c : cases) {
        c.before();
        tovi::reserveStartupHeap();
        const std::uintptr_t end = programBreak();
        EXPECT_GT(::mallinfo2().keepcost, 31 * megabytes) << c.name;
        EXPECT_NE(mappingHolding(end - 1).flags.find(" hg "), std::string::npos) << c.name << mappingHolding(end - 1).flags;

        void* volatile store = std::malloc(1080 * 720 * 4);
        const auto address = reinterpret_cast<std::uintptr_t>(store);
        EXPECT_TRUE(mappingHolding(address).header.ends_with("[heap]")) << c.name << mappingHolding(address).header;
        std::free(store);
        tovi::releaseStartupHeap();
    }
    for (void* block : kept) std::free(block);
    kept.clear();
}
