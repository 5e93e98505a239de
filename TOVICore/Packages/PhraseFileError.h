#pragma once

#include "TOVICore/Support/Error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace tovi {

// Why a phrase file that exists can't be read as a table (CustomPhrases::load
// then gives the empty table). A save over a table that isn't UTF-8 keeps its
// bytes beside it as "<name>.unreadable" first, and one over a table that
// can't be read fails; an import from a file that isn't UTF-8 fails with
// notUTF8 rather than finding nothing.
class PhraseFileError : public Error {
public:
    enum class Kind { unreadable, notUTF8 };

    // Told as FileError tells the error met on the file.
    static PhraseFileError unreadable(const std::filesystem::path& file, const std::error_code& error);
    static PhraseFileError notUTF8(const std::filesystem::path& file);

    Kind kind() const { return kind_; }
    const std::filesystem::path& file() const { return file_; }

private:
    PhraseFileError(Kind kind, std::filesystem::path file, std::string description);

    Kind kind_;
    std::filesystem::path file_;
};

// Why an existing file can't be loaded as a table; nothing when it is missing or loads.
std::optional<PhraseFileError> phraseFileProblem(const std::filesystem::path& file);

} // namespace tovi
