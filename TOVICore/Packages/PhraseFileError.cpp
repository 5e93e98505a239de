/*
 * Checks whether an existing phrase file can be read as text and packs the reason into an error.
 * phraseFileProblem asks from the cheapest test to the dearest: presence, kind, opening, whole
 * content, encoding.
 */
#include "TOVICore/Packages/PhraseFileError.h"

#include "TOVICore/Support/FileError.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/Unicode.h"

#include <cerrno>
#include <fstream>

namespace tovi {

PhraseFileError::PhraseFileError(Kind kind, std::filesystem::path file, std::string description)
    : Error(std::move(description)), kind_(kind), file_(std::move(file)) {}

PhraseFileError PhraseFileError::unreadable(const std::filesystem::path& file, const std::error_code& error) {
    return {Kind::unreadable, file, FileError::from(error, file).description()};
}

PhraseFileError PhraseFileError::notUTF8(const std::filesystem::path& file) {
    return {Kind::notUTF8, file,
            "短语文件 " + file.filename().string() + " 不是 UTF-8 编码（可能是 GBK 等旧编码），无法读取；请先把它另存为 UTF-8"};
}

std::optional<PhraseFileError> phraseFileProblem(const std::filesystem::path& file) {
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status)) return std::nullopt;
    // On Linux an input stream can open a directory without an error, so it is caught before the
    // open.
    if (std::filesystem::is_directory(status))
        return PhraseFileError::unreadable(file, std::make_error_code(std::errc::is_a_directory));
    std::ifstream in(file, std::ios::binary);
    // Copied right after the open, because a later library call may overwrite errno.
    const int openError = errno;
    if (!in) return PhraseFileError::unreadable(file, std::error_code(openError, std::generic_category()));
    // Opening proves little about reading: a file may open and still fail part-way, which is
    // reported as an I/O error.
    const auto text = readFileIfPresent(file);
    if (!text) return PhraseFileError::unreadable(file, std::make_error_code(std::errc::io_error));
    if (!isValidUTF8(*text)) return PhraseFileError::notUTF8(file);
    return std::nullopt;
}

} // namespace tovi
