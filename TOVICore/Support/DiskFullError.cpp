/*
 * Recognises errors caused by a full disk or quota and words them for the user. Plain error codes
 * are compared directly; a file-system error that carries two paths can also count when the
 * destination's free space is too small for the source. Throwing and describing both rest on these
 * checks, so they agree on what a full disk is.
 */
#include "TOVICore/Support/DiskFullError.h"

#include <cerrno>
#include <optional>

namespace tovi {

namespace fs = std::filesystem;

namespace {

constexpr const char* whatToDo = "请删除这个磁盘上不需要的文件，腾出一些空间，然后再试一次。";

// The free bytes of the disk holding the path, or of its nearest existing parent.
std::optional<uintmax_t> availableSpace(fs::path path) {
    // Climbs because the destination may not have been created yet; the root has no relative part
    // and ends the loop.
    std::error_code error;
    while (!fs::exists(path, error) && path.has_relative_path()) path = path.parent_path();
    const fs::space_info space = fs::space(path, error);
    if (error) return std::nullopt;
    return space.available;
}

} // namespace

DiskFullError::DiskFullError(const fs::path& folder)
    : Error("磁盘空间不足：" + folder.string() + "。" + whatToDo) {}

bool DiskFullError::isDiskFull(const std::error_code& error) {
    // std::errc has no value for an exceeded quota, so EDQUOT is compared by number in both
    // categories that carry errno values.
    return error == std::errc::no_space_on_device || (error.category() == std::generic_category() && error.value() == EDQUOT) ||
           (error.category() == std::system_category() && error.value() == EDQUOT);
}

bool DiskFullError::isDiskFull(const fs::filesystem_error& error) {
    if (isDiskFull(error.code())) return true;
    if (error.code() != std::errc::io_error || error.path2().empty()) return false;
    std::error_code unknown;
    const auto status = fs::status(error.path1(), unknown);
    // Anything but a regular file counts as needing one byte, so a folder's copy is blamed on
    // space only when nothing is free.
    const uintmax_t needed = fs::is_regular_file(status) ? fs::file_size(error.path1(), unknown) : 1;
    const auto available = availableSpace(error.path2());
    // If the source's size or the free space can't be learned, the I/O error stays an I/O error.
    return !unknown && available && *available < needed;
}

void DiskFullError::throwIfDiskFull(const std::error_code& error, const fs::path& folder) {
    if (isDiskFull(error)) throw DiskFullError(folder);
}

std::string DiskFullError::describe(const std::exception& error) {
    // Tested before system_error, its base class, because only this type has paths from which to
    // name a folder.
    if (const auto* failure = dynamic_cast<const fs::filesystem_error*>(&error); failure && isDiskFull(*failure)) {
        const fs::path& path = failure->path2().empty() ? failure->path1() : failure->path2();
        return DiskFullError(path.has_parent_path() ? path.parent_path() : path).description();
    }
    if (const auto* failure = dynamic_cast<const std::system_error*>(&error); failure && isDiskFull(failure->code()))
        return std::string("磁盘空间不足。") + whatToDo;
    return error.what();
}

} // namespace tovi
