/*
 * Checks how failed file operations become messages for the user. Some errors are provoked on real
 * files and folders; those that are hard to provoke are thrown with a chosen error code. Each is
 * turned into a FileError, or goes through userFacingDescription, and is then compared by kind,
 * path and wording. The last test fills a small mounted disk to tell a full disk from a failing
 * one.
 */
#include "TOVICore/Support/DiskFullError.h"
#include "TOVICore/Support/FileError.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <sys/mount.h>

using namespace tovi;
namespace fs = std::filesystem;

namespace {

// The advice that ends the disk-full messages, with and without a path.
const std::string whatToDo = "请删除这个磁盘上不需要的文件，腾出一些空间，然后再试一次。";

// Runs the work and converts the file system error it throws. An exception of another type passes
// through, and work that throws nothing ends in a logic_error, so a case can't pass by succeeding.
FileError caught(const std::function<void()>& work) {
    try {
        work();
    } catch (const fs::filesystem_error& error) {
        return FileError::from(error);
    }
    throw std::logic_error("nothing was thrown");
}

// Returns a function that throws later, when the loop runs the case. It captures code and path by
// value because it outlives this call.
std::function<void()> throwing(int code, fs::path path) {
    return [code, path] { throw fs::filesystem_error("write", path, std::error_code(code, std::generic_category())); };
}

} // namespace

// Each error a file operation meets is told in Chinese, naming the file or
// folder in the way and what to do, and never in the library's English.
TEST(FileError, NamesTheFileOrFolderAndWhatToDo) {
    // These three entries are the obstacles for the cases below: a file where a folder is wanted,
    // a folder where a file is wanted, and a text file that isn't UTF-8.
    test::TempDir dir;
    test::writeFile(dir / "Rime", "a file where the workspace should be");
    fs::create_directories(dir / "custom_phrase.txt");
    // 0xC4 announces a two-byte UTF-8 character, but 0xE3 can't be its second byte, so decoding
    // must fail.
    test::writeFile(dir / "gbk.yaml", "name: \xc4\xe3\xba\xc3\n");
    const struct {
        const char* name;
        std::function<void()> work;
        FileError::Kind kind;
        // The path to be blamed, which needn't be the one passed in: creating Rime/tovi/generated
        // fails because of Rime, so Rime is named.
        fs::path named;
        // A part of the message, not the whole of it.
        std::string says;
    } cases[] = {
        {"a file where a folder is needed", [&] { fs::create_directories(dir / "Rime/tovi/generated"); },
         FileError::Kind::fileInPlaceOfFolder, dir / "Rime", "是一个文件，但这里需要的是文件夹：请把这个文件改名或移到别处"},
        {"the same, met by the core's own write", [&] { writeFileAtomically(dir / "Rime/tovi/a.yaml", "a: 1\n"); },
         FileError::Kind::fileInPlaceOfFolder, dir / "Rime", "是一个文件，但这里需要的是文件夹"},
        {"a folder where a file is needed", [&] { writeFileAtomically(dir / "custom_phrase.txt", "你好\tnh\n"); },
         FileError::Kind::folderInPlaceOfFile, dir / "custom_phrase.txt",
         "是一个文件夹，但这里需要的是文件：请把这个文件夹改名或移到别处"},
        {"a folder moved over a file's place", [&] {
             test::writeFile(dir / "moved", "x");
             // A rename's error carries two paths. The one in the way is the destination, so that
             // one must be named, not the file being moved.
             fs::rename(dir / "moved", dir / "custom_phrase.txt");
         },
         FileError::Kind::folderInPlaceOfFile, dir / "custom_phrase.txt", "是一个文件夹"},
        {"a file that isn't UTF-8", [&] { ConfigValue::load(dir / "gbk.yaml"); }, FileError::Kind::notUTF8,
         dir / "gbk.yaml", "不是 UTF-8 编码的文本，无法读取：请用文本编辑器把它另存为 UTF-8"},
        {"a file read as a folder's contents", [&] { ConfigValue::load(dir / "custom_phrase.txt"); },
         FileError::Kind::folderInPlaceOfFile, dir / "custom_phrase.txt", "是一个文件夹"},
        {"no permission", throwing(EACCES, dir / "x.yaml"), FileError::Kind::notPermitted, dir / "x.yaml",
         "没有权限读写"},
        {"a locked folder", throwing(EPERM, dir / "x.yaml"), FileError::Kind::notPermitted, dir / "x.yaml",
         "可能是只读的、被锁定了或属于其他用户。请检查它的权限"},
        {"a read-only disk", throwing(EROFS, dir / "x.yaml"), FileError::Kind::readOnlyDisk, dir / "x.yaml",
         "所在的磁盘是只读的"},
        {"a file gone", throwing(ENOENT, dir / "x.yaml"), FileError::Kind::missing, dir / "x.yaml", "找不到"},
        {"a failing disk", throwing(EIO, dir / "x.yaml"), FileError::Kind::diskFailure, dir / "x.yaml",
         "时磁盘出错：磁盘可能已断开或已损坏。请检查这个磁盘"},
        {"a name too long", throwing(ENAMETOOLONG, dir / "x.yaml"), FileError::Kind::nameTooLong, dir / "x.yaml",
         "的名字或路径太长"},
        {"a file in use", throwing(ETXTBSY, dir / "x.yaml"), FileError::Kind::inUse, dir / "x.yaml",
         "正被其他程序使用"},
        {"a name taken", throwing(EEXIST, dir / "x.yaml"), FileError::Kind::alreadyThere, dir / "x.yaml", "已经存在"},
        {"anything else", throwing(EXDEV, dir / "x.yaml"), FileError::Kind::other, dir / "x.yaml",
         "时出错（系统错误 18）：请检查"},
    };
    // The cases run in order on the same folder. None may remove the obstacles, since later cases
    // and the checks after the loop use them again.
    for (const auto& c : cases) {
        const FileError error = caught(c.work);
        EXPECT_EQ(error.kind(), c.kind) << c.name;
        EXPECT_EQ(error.path(), c.named) << c.name;
        // The path must stand in the message in full, between corner brackets.
        EXPECT_NE(error.description().find("「" + c.named.string() + "」"), std::string::npos)
            << c.name << ": " << error.description();
        EXPECT_NE(error.description().find(c.says), std::string::npos) << c.name << ": " << error.description();
        // The standard library's own what() text contains these words, so finding them would show
        // that it leaked into the message.
        EXPECT_EQ(error.description().find("filesystem error"), std::string::npos) << c.name;
        // what() and description() must agree, so a caller that knows only std::exception shows
        // the same text.
        EXPECT_STREQ(error.what(), error.description().c_str());
    }
    // Nothing was lost on the way: the file in the folder's place is as it was.
    EXPECT_EQ(readFileIfPresent(dir / "Rime"), "a file where the workspace should be");
    EXPECT_TRUE(fs::is_directory(dir / "custom_phrase.txt"));
}

TEST(FileError, UserFacingDescriptionOfAnyError) {
    // A system_error has no path, only a prefix text, so the message can't name the file.
    const std::system_error lock(EACCES, std::generic_category(), "open /x/.generated.lock");
    const fs::filesystem_error file("open", "/tmp/a", std::make_error_code(std::errc::permission_denied));
    // For a full disk the message names the folder that holds the file: /tmp/a for /tmp/a/b.yaml.
    // A used-up quota, next, is told in the same words.
    const fs::filesystem_error full("write", "/tmp/a/b.yaml", std::make_error_code(std::errc::no_space_on_device));
    const fs::filesystem_error quota("write", "/tmp/a/b.yaml", std::error_code(EDQUOT, std::generic_category()));
    const struct {
        const char* name;
        // A reference keeps the error's real type, which the function under test must recognise.
        // The temporaries in the list live as long as the array, since brace initialisation of an
        // aggregate extends their lifetime.
        const std::exception& error;
        // Only the beginning of the expected text: the system's own wording may follow, as after
        // "thread: ".
        std::string text;
    } cases[] = {
        {"the system's own", Error("无法写入"), "无法写入"},
        {"a file system error", file, FileError::from(file).description()},
        {"a full disk", full, "磁盘空间不足：/tmp/a。" + whatToDo},
        {"a full quota", quota, "磁盘空间不足：/tmp/a。" + whatToDo},
        {"an operating system's error without a path", lock, "没有权限读写文件：它或它所在的文件夹可能是只读的"},
        {"a full disk without a path", std::system_error(ENOSPC, std::generic_category()), "磁盘空间不足。" + whatToDo},
        {"any other", std::runtime_error("boom"), "boom"},
        {"another system error", std::system_error(EAGAIN, std::generic_category(), "thread"), "thread: "},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(userFacingDescription(c.error).starts_with(c.text)) << c.name << ": " << userFacingDescription(c.error);
}

// A copy to a full tmpfs fails with EIO: that is a full disk where the
// destination's disk has no room for the source, and a failing disk elsewhere.
TEST(FileError, AnIOErrorOfACopyIsAFullDiskOnlyWhereTheDiskIsFull) {
    test::TempDir dir;
    fs::create_directories(dir / "full");
    if (::mount("tmpfs", (dir / "full").c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    // 3 MiB, three times what the mounted disk holds, so the copy must fail partway.
    test::writeFile(dir / "big", std::string(3 << 20, 'x'));
    try {
        copyFile(dir / "big", dir / "full/copy");
        ADD_FAILURE() << "copied 3 MB onto a disk of 1 MB";
    } catch (const DiskFullError& error) {
        // Names the destination's folder, where room must be made, and not the source. An
        // exception of another type isn't caught here and fails the test.
        EXPECT_EQ(error.description(), "磁盘空间不足：" + (dir / "full").string() + "。" + whatToDo);
    }
    EXPECT_FALSE(fs::exists(dir / "full/copy")) << "the partial copy is gone";
    fs::create_directories(dir / "full/folder");
    test::writeFile(dir / "tree/a", std::string(3 << 20, 'x'));
    // The destination is on another disk, so the move can't be a plain rename and has to copy.
    // When that fails the source must still be whole and no partial folder may remain.
    EXPECT_THROW(moveItem(dir / "tree", dir / "full/folder/tree"), DiskFullError);
    EXPECT_TRUE(fs::exists(dir / "tree/a"));
    EXPECT_FALSE(fs::exists(dir / "full/folder/tree"));

    // The same error where there is room is the disk's own failure.
    const fs::filesystem_error roomy("copy", dir / "big", dir / "elsewhere", std::make_error_code(std::errc::io_error));
    // The error code is the same as in a copy to a full tmpfs; only the room at the destination,
    // the second path, decides. Here there is some, so the message speaks of a disk failure.
    EXPECT_FALSE(DiskFullError::isDiskFull(roomy));
    EXPECT_NE(userFacingDescription(roomy).find("时磁盘出错"), std::string::npos) << userFacingDescription(roomy);
    ::umount2((dir / "full").c_str(), MNT_DETACH);
}
