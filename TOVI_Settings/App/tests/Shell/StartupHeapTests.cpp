#include "TOVI_Settings/App/Shell/StartupHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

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

} // namespace

TEST(StartupHeap, GrowsTheHeapAdvisedForHugePagesAndServesTheBackingStoreFromIt) {
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage"))
        GTEST_SKIP() << "this kernel has no transparent huge pages";
    const std::uintptr_t before = programBreak();
    tovi::reserveStartupHeap();
    const std::uintptr_t after = programBreak();
    EXPECT_GT(after - before, std::uintptr_t{31} << 20);
    EXPECT_NE(mappingHolding(after - 1).flags.find(" hg "), std::string::npos) << mappingHolding(after - 1).flags;

    // A window's backing store at 1080 × 720 comes from the heap, not a mapping of its own.
    void* volatile store = std::malloc(1080 * 720 * 4);
    const auto address = reinterpret_cast<std::uintptr_t>(store);
    EXPECT_TRUE(mappingHolding(address).header.ends_with("[heap]")) << mappingHolding(address).header;
    std::free(store);
    tovi::releaseStartupHeap();
}
