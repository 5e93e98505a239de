// Every input checked in beside the fuzz targets (the seed corpus and one input
// per fault found) goes through its target's checks, in every build.
#include "fuzz/FuzzChecks.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

TEST(FuzzRegressions, CheckedInInputsPassTheirTargetsChecks) {
    const fs::path fuzzDir = fs::path(TOVI_TEST_SOURCE_DIR) / "fuzz";
    size_t inputs = 0;
    for (const auto& target : tovi::fuzz::targets()) {
        for (const char* folder : {"corpus", "regressions"}) {
            const fs::path dir = fuzzDir / folder / target.name;
            if (!fs::is_directory(dir)) continue;
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto& file : files) {
                ++inputs;
                try {
                    target.check(tovi::test::readFile(file));
                } catch (const std::exception& failure) {
                    ADD_FAILURE() << target.name << ": " << file.filename().string() << ": " << failure.what();
                }
            }
        }
    }
    EXPECT_GT(inputs, 30u);
}
