#pragma once

#include "TOVICore/Support/Error.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tovi {

// A sync librime couldn't finish because it couldn't read user data: live
// user dictionaries ("<name>.userdb", damaged or unreadable) whose snapshots
// it didn't write, or snapshots of other installations it couldn't merge.
// The description names them and says what to do.
class UserDictionaryError : public Error {
public:
    UserDictionaryError(const std::filesystem::path& userDataDir, std::vector<std::string> dictionaries,
                        std::vector<std::filesystem::path> snapshots, const std::filesystem::path& logDir);

    const std::vector<std::string>& dictionaries() const { return dictionaries_; }
    const std::vector<std::filesystem::path>& snapshots() const { return snapshots_; }

private:
    std::vector<std::string> dictionaries_;
    std::vector<std::filesystem::path> snapshots_;
};

} // namespace tovi
