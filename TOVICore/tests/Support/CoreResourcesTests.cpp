/*
 * Checks where the resource bundle is looked for: beside the real executable first, then in a
 * Resources folder next to the program's folder. One test lays out both places in a temporary
 * folder and passes the search list explicitly. Another runs this same test program again through
 * a symbolic link, with the first test as the only one selected, and judges it by exit status and
 * output.
 */
#include "TOVICore/Support/CoreResources.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

using namespace tovi;
namespace fs = std::filesystem;

extern char** environ;

TEST(CoreResources, FindsTheBundleBesideTheTestExecutable) {
    // Resolved first, because the executable's folder is expected with its symbolic links
    // followed.
    const fs::path expectedFolder = fs::canonical(test::binaryDir() / "TOVICore/tests");
    EXPECT_EQ(CoreResources::executableFolder(), expectedFolder);
    EXPECT_EQ(CoreResources::url("catalog", "json"), expectedFolder / CoreResources::bundleName / "catalog.json");
    EXPECT_EQ(CoreResources::url("registry", "json"), expectedFolder / CoreResources::bundleName / "registry.json");
    EXPECT_EQ(CoreResources::url("missing", "json"), std::nullopt);
}

TEST(CoreResources, CandidateFoldersInOrder) {
    test::TempDir dir;
    const fs::path program = dir / "app/bin";
    test::writeFile(dir / "app/Resources" / CoreResources::bundleName / "catalog.json", "{}");
    test::writeFile(dir / "app/Resources" / CoreResources::bundleName / "registry.json", "{}");
    test::writeFile(program / CoreResources::bundleName / "registry.json", "{}");
    // Gives the program's own bundle an entry that only begins with the resource's name. It must
    // not count as catalog.json, so that lookup goes on to the second folder.
    fs::create_directories(program / CoreResources::bundleName / "catalog.json.d");

    const auto folders = CoreResources::searchFolders(program);
    // The size must be asserted before folders[1] is read. For a program in app/bin the second
    // candidate is app/Resources.
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[1], dir / "app/Resources");
    // The program's own bundle wins; one that lacks the resource is passed over.
    EXPECT_EQ(CoreResources::url("registry", "json", folders), program / CoreResources::bundleName / "registry.json");
    EXPECT_EQ(CoreResources::url("catalog", "json", folders),
              dir / "app/Resources" / CoreResources::bundleName / "catalog.json");
    // An empty list and a folder that doesn't exist both mean "not found", without an exception.
    EXPECT_EQ(CoreResources::url("catalog", "json", {}), std::nullopt);
    EXPECT_EQ(CoreResources::url("catalog", "json", {dir / "nowhere"}), std::nullopt);
}

// Started through a symbolic link from a folder holding a decoy bundle, the test
// program still finds the bundle beside its real file (the test above passes).
TEST(CoreResources, LinkedExecutableAndCurrentFolderDoNotMatter) {
    test::TempDir dir;
    test::writeFile(dir / CoreResources::bundleName / "catalog.json", "{\"decoy\": true}");
    const fs::path link = dir / "TOVICoreTests";
    // Resolved here, since a link to /proc/self/exe itself would be followed anew by whichever
    // process opens it.
    fs::create_symlink(fs::canonical("/proc/self/exe"), link);

    // Selects only the first test. Without the filter the child would run this test too and start
    // further children without end.
    const std::string filter = "--gtest_filter=CoreResources.FindsTheBundleBesideTheTestExecutable";
    std::string argv0 = "./TOVICoreTests";
    char* argv[] = {argv0.data(), const_cast<char*>(filter.c_str()), nullptr};
    const fs::path previous = fs::current_path();
    // The child inherits the current folder, so the decoy bundle lies in its current folder and
    // output.txt is created there.
    fs::current_path(dir.path());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, link.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // Restored before the first assertion: a failed ASSERT leaves the test at once, and the
    // process would stay in a folder about to be removed.
    fs::current_path(previous);
    // posix_spawn returns the error number itself, and pid means something only when that is 0.
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Exit status 0 alone isn't enough, since a filter that matches no test can give it too. The
    // output must show that one test ran and passed.
    EXPECT_NE(test::readFile(dir / "output.txt").find("[  PASSED  ] 1 test"), std::string::npos);
}
