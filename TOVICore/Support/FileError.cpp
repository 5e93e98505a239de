#include "TOVICore/Support/FileError.h"

#include "TOVICore/Support/DiskFullError.h"

#include <cerrno>
#include <optional>

namespace tovi {

namespace fs = std::filesystem;

namespace {

// The file standing where a folder is needed: the path itself or the nearest
// of its parents that exists and is not a folder.
std::optional<fs::path> blockingFile(const fs::path& path) {
    std::error_code ignored;
    for (fs::path candidate = path; !candidate.empty(); candidate = candidate.parent_path()) {
        const auto status = fs::status(candidate, ignored);
        if (fs::exists(status) && !fs::is_directory(status)) return candidate;
        if (candidate == candidate.parent_path()) break;
    }
    return std::nullopt;
}

FileError::Kind kindOf(const std::error_code& code) {
    if (code.category() != std::generic_category() && code.category() != std::system_category())
        return FileError::Kind::other;
    switch (code.value()) {
    case ENOTDIR: return FileError::Kind::fileInPlaceOfFolder;
    case EISDIR: return FileError::Kind::folderInPlaceOfFile;
    case EACCES:
    case EPERM: return FileError::Kind::notPermitted;
    case EROFS: return FileError::Kind::readOnlyDisk;
    case ENOENT: return FileError::Kind::missing;
    case EILSEQ: return FileError::Kind::notUTF8;
    case EIO: return FileError::Kind::diskFailure;
    case ENAMETOOLONG: return FileError::Kind::nameTooLong;
    case EBUSY:
    case ETXTBSY: return FileError::Kind::inUse;
    case EEXIST:
    case ENOTEMPTY: return FileError::Kind::alreadyThere;
    default: return FileError::Kind::other;
    }
}

std::string quoted(const fs::path& path) { return "「" + path.string() + "」"; }

std::string describe(FileError::Kind kind, const fs::path& path, const std::error_code& code) {
    const std::string name = path.empty() ? std::string("文件") : quoted(path);
    switch (kind) {
    case FileError::Kind::fileInPlaceOfFolder:
        return name + "是一个文件，但这里需要的是文件夹：请把这个文件改名或移到别处，然后再试一次。";
    case FileError::Kind::folderInPlaceOfFile:
        return name + "是一个文件夹，但这里需要的是文件：请把这个文件夹改名或移到别处，然后再试一次。";
    case FileError::Kind::notPermitted:
        return "没有权限读写" + name + "：它或它所在的文件夹可能是只读的、被锁定了或属于其他用户。请检查它的权限，然后再试一次。";
    case FileError::Kind::readOnlyDisk:
        return name + "所在的磁盘是只读的，无法写入：请让这个磁盘可以写入，然后再试一次。";
    case FileError::Kind::missing:
        return "找不到" + name + "：它可能已被移动或删除。请确认它还在，然后再试一次。";
    case FileError::Kind::notUTF8:
        return name + "不是 UTF-8 编码的文本，无法读取：请用文本编辑器把它另存为 UTF-8，然后再试一次。";
    case FileError::Kind::diskFailure:
        return "读写" + name + "时磁盘出错：磁盘可能已断开或已损坏。请检查这个磁盘（外接磁盘请重新连接），然后再试一次。";
    case FileError::Kind::nameTooLong:
        return name + "的名字或路径太长，无法使用：请换一个短一些的名字或位置，然后再试一次。";
    case FileError::Kind::inUse:
        return name + "正被其他程序使用：请关闭使用它的程序，然后再试一次。";
    case FileError::Kind::alreadyThere:
        return name + "已经存在，不能覆盖：请把它改名或移到别处，然后再试一次。";
    case FileError::Kind::other: break;
    }
    // The library's own words are English: the number lets a helper look it up.
    return "读写" + name + "时出错（系统错误 " + std::to_string(code.value()) +
           "）：请检查这个文件或文件夹的权限和所在的磁盘，然后再试一次。";
}

} // namespace

FileError::FileError(Kind kind, fs::path path, std::string description)
    : Error(std::move(description)), kind_(kind), path_(std::move(path)) {}

FileError FileError::from(const fs::filesystem_error& error) {
    const Kind kind = kindOf(error.code());
    // A move names the item moved first and its destination second; the
    // destination is what stands in the way when it is there already.
    fs::path path = error.path1();
    if (kind == Kind::fileInPlaceOfFolder)
        path = blockingFile(error.path1()).value_or(blockingFile(error.path2()).value_or(error.path1()));
    if (kind == Kind::folderInPlaceOfFile && !error.path2().empty()) path = error.path2();
    return {kind, path, describe(kind, path, error.code())};
}

FileError FileError::from(const std::error_code& error, const fs::path& path) {
    return from(fs::filesystem_error("", path, error));
}

std::string userFacingDescription(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Error*>(&error)) return own->description();
    // A full disk is told as DiskFullError tells it, with the folder written to.
    if (const auto* file = dynamic_cast<const fs::filesystem_error*>(&error); file && !DiskFullError::isDiskFull(*file))
        return FileError::from(*file).description();
    // Without a path only the errors that are plainly about files are told as such.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error);
        system && !dynamic_cast<const fs::filesystem_error*>(&error) && !DiskFullError::isDiskFull(system->code()))
        if (const FileError file = FileError::from(system->code(), {}); file.kind() != FileError::Kind::other)
            return file.description();
    return DiskFullError::describe(error);
}

} // namespace tovi
