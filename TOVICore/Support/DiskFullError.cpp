#include "TOVICore/Support/DiskFullError.h"

#include <cerrno>

namespace tovi {

namespace fs = std::filesystem;

DiskFullError::DiskFullError(const fs::path& folder) : Error("磁盘空间不足：" + folder.string()) {}

bool DiskFullError::isDiskFull(const std::error_code& error) {
    return error == std::errc::no_space_on_device || (error.category() == std::generic_category() && error.value() == EDQUOT) ||
           (error.category() == std::system_category() && error.value() == EDQUOT);
}

void DiskFullError::throwIfDiskFull(const std::error_code& error, const fs::path& folder) {
    if (isDiskFull(error)) throw DiskFullError(folder);
}

std::string DiskFullError::describe(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const fs::filesystem_error*>(&error); failure && isDiskFull(failure->code())) {
        const fs::path& path = failure->path2().empty() ? failure->path1() : failure->path2();
        return DiskFullError(path.has_parent_path() ? path.parent_path() : path).description();
    }
    if (const auto* failure = dynamic_cast<const std::system_error*>(&error); failure && isDiskFull(failure->code()))
        return "磁盘空间不足";
    return error.what();
}

} // namespace tovi
