/*
 * Checks that the workspace lock excludes other processes, not merely other code in the same one.
 * LockHolder forks a child that takes the lock and talks to the test through two pipes, which
 * makes the order of events certain without relying on delays. The tests then acquire the lock in
 * the parent while the child holds it, after it has let go or after it has ended abruptly, and
 * check which errors are reported.
 */
#include "TOVICore/Workspace/WorkspaceLock.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tovi;

namespace {

// A child process that takes the lock, reports through a pipe and holds the lock
// until the parent writes a byte (or, with crash, ends without releasing it).
class LockHolder {
public:
    // A crashing child never waits for a byte, so released_ starts as true and release() does
    // nothing for it.
    explicit LockHolder(const TOVIPaths& paths, bool crash = false) : released_(crash) {
        // Both pipes must exist before the fork so that parent and child share them.
        if (::pipe(toChild_) != 0 || ::pipe(toParent_) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            auto lock = WorkspaceLock::acquire(paths, false);
            const char state = lock ? 'L' : 'N';
            (void)!::write(toParent_[1], &state, 1);
            // Ends the process without destroying lock, leaving it to the kernel to give up the
            // lock.
            if (crash) ::_exit(0);
            char byte;
            (void)!::read(toChild_[0], &byte, 1);
            // Let go before the answer is written, so that once release() returns in the parent
            // the lock is free.
            lock.reset();
            (void)!::write(toParent_[1], "R", 1);
            ::_exit(0);
        }
        ::close(toChild_[0]);
        ::close(toParent_[1]);
        // Waits until the child has tried the lock. The parent has closed its own writing end, so
        // a child that dies early ends the read instead of blocking it.
        if (::read(toParent_[0], &state_, 1) != 1) state_ = 0;
    }
    ~LockHolder() {
        // Must come before waitpid: the child waits for its byte even if it did not get the lock.
        release();
        int status;
        ::waitpid(pid_, &status, 0);
        ::close(toChild_[1]);
        ::close(toParent_[0]);
    }
    bool holds() const { return state_ == 'L'; }
    void release() {
        if (released_) return;
        released_ = true;
        char byte = 0;
        (void)!::write(toChild_[1], "x", 1);
        (void)!::read(toParent_[0], &byte, 1);
    }

private:
    pid_t pid_;
    int toChild_[2];
    int toParent_[2];
    char state_ = 0;
    bool released_;
};

} // namespace

TEST(WorkspaceLock, SecondProcessWaitsForTheFirst) {
    test::TempDir dir;
    const TOVIPaths paths(dir / "user");
    {
        LockHolder holder(paths);
        ASSERT_TRUE(holder.holds());
        // The user folder did not exist before, so acquire has to create the folders as well.
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / "user/tovi/.lock"));
        EXPECT_FALSE(WorkspaceLock::acquire(paths, false));
        holder.release();
        auto lock = WorkspaceLock::acquire(paths, false);
        EXPECT_TRUE(lock);
        // While this process holds it, another process is refused.
        LockHolder second(paths);
        EXPECT_FALSE(second.holds());
    }
    // The lock file stays behind after release and is empty; its mere presence does not mean that
    // the lock is held.
    EXPECT_EQ(std::filesystem::file_size(dir / "user/tovi/.lock"), 0u);
}

TEST(WorkspaceLock, WaitingAcquireBlocksUntilTheHolderReleases) {
    test::TempDir dir;
    const TOVIPaths paths(dir.path());
    LockHolder holder(paths);
    ASSERT_TRUE(holder.holds());
    // Started after the holder's fork, and joined before the holder goes out of scope, as both
    // sides use it.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        holder.release();
    });
    auto lock = WorkspaceLock::acquire(paths, true);
    releaser.join();
    EXPECT_TRUE(lock);
}

TEST(WorkspaceLock, EndedHolderLeavesNoStaleLockAndMovedLockStaysHeld) {
    test::TempDir dir;
    const TOVIPaths paths(dir.path());
    { LockHolder crashed(paths, true); ASSERT_TRUE(crashed.holds()); }
    auto lock = WorkspaceLock::acquire(paths, true);
    ASSERT_TRUE(lock);
    WorkspaceLock moved = std::move(*lock);
    // Destroys the moved-from object, which must not release the lock that moved now owns.
    lock.reset();
    EXPECT_FALSE(LockHolder(paths).holds());
    { WorkspaceLock gone = std::move(moved); }
    EXPECT_TRUE(LockHolder(paths).holds());
}

TEST(WorkspaceLock, UnusableFolderGivesNothing) {
    test::TempDir dir;
    test::writeFile(dir / "file", "");
    EXPECT_FALSE(WorkspaceLock::acquire(TOVIPaths(dir / "file"), false));
    // Even a waiting call returns here, since no release by another process could make a plain
    // file usable as a folder.
    EXPECT_FALSE(WorkspaceLock::acquire(TOVIPaths(dir / "file"), true));
}

TEST(WorkspaceLock, TellsAnUnusableFolderFromAnotherHolder) {
    test::TempDir dir;
    test::writeFile(dir / "file", "");
    std::error_code error;
    EXPECT_FALSE(WorkspaceLock::acquire(TOVIPaths(dir / "file/user"), false, error));
    EXPECT_EQ(error, std::errc::not_a_directory);
    // A name of 300 characters is longer than the 255 bytes that common Linux file systems allow.
    EXPECT_FALSE(WorkspaceLock::acquire(TOVIPaths(dir / std::string(300, 'n')), false, error));
    EXPECT_EQ(error, std::errc::filename_too_long);

    const TOVIPaths paths(dir / "user");
    LockHolder holder(paths);
    ASSERT_TRUE(holder.holds());
    EXPECT_FALSE(WorkspaceLock::acquire(paths, false, error));
    // The same variable still held the error from above, so acquire must clear it; nothing
    // returned together with no error means that someone else has the lock.
    EXPECT_FALSE(error);
    holder.release();
    EXPECT_TRUE(WorkspaceLock::acquire(paths, false, error));
    EXPECT_FALSE(error);
}
