/*
 * Fills a private TMPDIR and user folder, then runs removeStaleTemporaries with a chosen time
 * instead of ageing the files. Calling it with the present time shows that young entries stay, and
 * calling it with a time more than a day later shows which ones go. The last test has a child
 * process hold a lock, to show that age alone doesn't remove a database in use.
 */
#include "TOVICore/Support/StaleTemporaries.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <csignal>
#include <set>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

using namespace tovi;
namespace fs = std::filesystem;

namespace {

std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
    return found;
}

} // namespace

TEST(StaleTemporaries, OnlyThisUsersOwnOnesOlderThanADayGo) {
    test::TempDir temporary;
    test::TempDir user;
    const test::ScopedEnv tmpdir("TMPDIR", temporary.path().string());
    for (const char* name : {"tovi-download-AbC123", "tovi-pkg-old-1", "tovi-set-2/build/x", "tovi-dry-run-3/a",
                             "tovi-backup-4/b", "tovi-restore-5/c", "tovi-diagnostics-6/d", "tovi-young-7", "other-8",
                             "tovi-pkg-9", "link-target"})
        test::writeFile(temporary / name, "x");
    // The link's own name fits a removable pattern, so it shows that links are passed over and
    // their targets left alone.
    fs::create_symlink(temporary / "link-target", temporary / "tovi-pkg-link");
    // Giving a file to another user takes root's rights; without them the test ends here.
    ASSERT_EQ(::chown((temporary / "tovi-pkg-9").c_str(), 65534, 65534), 0);
    test::writeFile(user / ".temp.userdb/LOCK", "");

    const auto now = std::chrono::system_clock::now();
    removeStaleTemporaries(user.path(), now);
    // Eleven names were written and one link added; a nested path such as tovi-set-2/build/x
    // counts once, as its top folder.
    EXPECT_EQ(names(temporary.path()).size(), 12u);  // all younger than a day
    EXPECT_TRUE(fs::exists(user / ".temp.userdb"));

    // Seven of the twelve go. tovi-young-7 is as old as the others by now and stays because of its
    // name: "tovi-" alone isn't enough.
    removeStaleTemporaries(user.path(), now + std::chrono::hours(25));
    EXPECT_EQ(names(temporary.path()),
              (std::set<std::string>{"link-target", "other-8", "tovi-pkg-9", "tovi-pkg-link", "tovi-young-7"}))
        << "another user's file, links and other names stay";
    EXPECT_FALSE(fs::exists(user / ".temp.userdb"));
}

// A run killed while the atomic writer wrote a file leaves its temporary
// beside the file for good: in the workspace and anywhere in its "tovi" folder.
TEST(StaleTemporaries, TheAtomicWritersTemporariesInTheWorkspaceGo) {
    test::TempDir temporary;
    test::TempDir user;
    const test::ScopedEnv tmpdir("TMPDIR", temporary.path().string());
    // The pattern is a leading dot, the file's name, another dot and six letters or digits.
    const std::vector<std::string> temporaries = {".tovi_online_ab.txt.Xy12Z9", ".w.txt.a1B2c3",
                                                  "tovi/generated/.tovi.yaml.Q9w8E7", "tovi/backup/.x.zip.000000"};
    // Each entry breaks one condition: no suffix, no leading dot, five characters instead of six,
    // a hyphen among them, an ordinary name. The last two fit the pattern but lie in folders that
    // aren't searched.
    const std::vector<std::string> kept = {".w.txt",           "w.txt.a1B2c3",       ".w.txt.a1B2c",
                                           ".w.txt.a1B2-3",    "custom_phrase.txt",  "tovi/generated/tovi.yaml",
                                           "build/.x.yaml.AbCdEf", "sync/.x.txt.AbCdEf"};
    for (const auto& name : temporaries) test::writeFile(user / name, "x");
    for (const auto& name : kept) test::writeFile(user / name, "x");

    const auto now = std::chrono::system_clock::now();
    removeStaleTemporaries(user.path(), now);
    for (const auto& name : temporaries) EXPECT_TRUE(fs::exists(user / name)) << name << " is younger than a day";

    removeStaleTemporaries(user.path(), now + std::chrono::hours(25));
    for (const auto& name : temporaries) EXPECT_FALSE(fs::exists(user / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(user / name)) << name;
}

TEST(StaleTemporaries, AScratchDatabaseInUseStays) {
    test::TempDir user;
    test::writeFile(user / ".temp.userdb/LOCK", "");
    const int descriptor = ::open((user / ".temp.userdb/LOCK").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    // Held the way LevelDB holds it, by another process.
    const pid_t holder = ::fork();
    // The child has to take the lock itself: fcntl locks belong to a process, aren't inherited
    // through fork, and don't conflict with the owner's own requests.
    if (holder == 0) {
        // Start and length stay zero, which covers the whole file, even an empty one.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ::fcntl(descriptor, F_SETLKW, &lock);
        ::pause();
        ::_exit(0);
    }
    ::close(descriptor);
    struct flock query {};
    // Waits up to 200 times 10 ms, about two seconds, for the child to get its lock. F_GETLK
    // answers F_UNLCK while nothing is in the way.
    for (int tries = 0; tries < 200; ++tries) {
        const int probe = ::open((user / ".temp.userdb/LOCK").c_str(), O_RDONLY | O_CLOEXEC);
        // F_GETLK overwrites the structure, so the question is set up afresh on each pass.
        query = {};
        query.l_type = F_WRLCK;
        query.l_whence = SEEK_SET;
        ::fcntl(probe, F_GETLK, &query);
        ::close(probe);
        if (query.l_type != F_UNLCK) break;
        ::usleep(10000);
    }
    EXPECT_NE(query.l_type, F_UNLCK);

    removeStaleTemporaries(user.path(), std::chrono::system_clock::now() + std::chrono::hours(48));
    EXPECT_TRUE(fs::exists(user / ".temp.userdb/LOCK"));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // The holder is dead and reaped, so its lock is gone and the same call now removes the folder.
    removeStaleTemporaries(user.path(), std::chrono::system_clock::now() + std::chrono::hours(48));
    EXPECT_FALSE(fs::exists(user / ".temp.userdb"));
}
