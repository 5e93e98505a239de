#pragma once

#include "TOVICore/Support/FileIO.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

struct PhraseMergeResult {
    int added = 0;    // rows appended
    int skipped = 0;  // incoming rows not appended (invalid or already present)
    bool operator==(const PhraseMergeResult&) const = default;
};

// One phrase-table file of the workspace and the schemas that load it.
struct PhraseTable {
    std::string name;  // file name without ".txt"
    std::vector<std::string> schemas;

    const std::string& id() const { return name; }
    std::string fileName() const { return name + ".txt"; }
    bool operator==(const PhraseTable&) const = default;
};

// A RIME phrase table ("text<Tab>code[<Tab>weight]" rows under a comment
// header). Every other line (comments, blank lines, lines it does not
// understand) is kept and written back where it stood, so hand edits survive.
// Texts compare by canonical equivalence.
class CustomPhrases {
public:
    struct Phrase {
        Phrase(std::string text, std::string code, std::optional<int64_t> weight = std::nullopt);

        std::string id;  // random UUID, new for every row made; never written
        std::string text;
        std::string code;
        std::optional<int64_t> weight;

        // Text not empty, code not blank, neither holding a tab, a line break, any
        // other control character, a bidirectional control or another invisible
        // format character (containsInvisibleFormat).
        bool isValid() const;
        // Over text, code and weight only.
        bool operator==(const Phrase& other) const;
    };

    static const std::vector<std::string>& defaultHeader();
    // librime's own marker line: below it a line starting with "#" is a row
    // ("#话题"), not a comment. Every table this type reads or writes has it.
    static constexpr std::string_view noCommentMarker = "# no comment";
    // The line above the marker in the tables the programs write, telling why
    // nothing below it is a comment; tables written before the marker end
    // their header with it.
    static constexpr std::string_view explanationOfMarker = "# 此行之后不能写注释";

    // A line below the header that is no row: a comment, a blank line, a line
    // that can't be read as a row.
    struct KeptLine {
        std::string text;
        // The rows of the file as read that stood above it: it is written
        // above the first of the rows below it still in the table, else after
        // them (and before the rows the file didn't have).
        size_t rowsAbove = 0;
    };

    CustomPhrases(std::vector<std::string> header, std::vector<Phrase> phrases);
    // The header is the comment and blank lines above the first row. A text
    // without comments gets the default header; one without the marker gets
    // it after its last comment (in the header or below it), so that every
    // comment stays one and no row the programs add below is taken for one.
    static CustomPhrases parsing(std::string_view text);
    // The parsed file; the empty table with the default header when it can't be read as UTF-8.
    static CustomPhrases load(const std::filesystem::path& file);
    // Whether a ".txt" file starts (within 512 bytes) like a RIME table.
    static bool looksLikeTable(const std::filesystem::path& file);

    std::vector<std::string> header;
    std::vector<Phrase> phrases;
    std::vector<KeptLine> keptLines;  // in file order

    // The header, the rows read from the file with the kept lines where they
    // stood, then the rows added since. Rows that aren't valid are left out.
    std::string serialized() const;
    // Atomic; throws std::filesystem::filesystem_error.
    void save(const std::filesystem::path& file) const;

    // False (and no change) for an invalid row or one whose text and code exist already.
    bool add(Phrase phrase);
    // Removes every row with this text and code; whether any was removed.
    bool remove(std::string_view text, std::string_view code);
    // Appends the other table's valid rows that are not here yet, with new ids.
    PhraseMergeResult merge(const CustomPhrases& other);
    // `edited` was made from `before`, a reading of a file that has since become
    // `now`: `now` with the rows `edited` added (unless `now` has them) and
    // without the rows it removed; what changed in the file otherwise (its
    // rows, comments and other lines) stays.
    // Rows are told apart by text and code.
    static CustomPhrases rebasing(const CustomPhrases& before, const CustomPhrases& edited, CustomPhrases now);

    // The merge of two table texts, for tables too large to hold as rows: it
    // keeps a few bytes per row, so memory stays near the texts' own size.
    // Writes what parsing the existing text, merging the incoming one and
    // serialized would give. The texts must outlive it.
    class TextMerge {
    public:
        TextMerge(std::string_view existing, std::string_view incoming);
        const PhraseMergeResult& result() const { return result_; }
        // The merged table, in chunks.
        void write(const FileWriter& write) const;

    private:
        std::string_view existing_;
        std::string_view incoming_;
        std::vector<bool> appended_;  // of each incoming row
        PhraseMergeResult result_;
    };

    bool operator==(const CustomPhrases& other) const;

private:
    std::vector<std::string> idsAsRead_;  // of the rows parsed, in file order
};

} // namespace tovi

template <>
struct std::hash<tovi::CustomPhrases::Phrase> {
    std::size_t operator()(const tovi::CustomPhrases::Phrase& phrase) const;
};

template <>
struct std::hash<tovi::PhraseTable> {
    std::size_t operator()(const tovi::PhraseTable& table) const {
        std::size_t hash = std::hash<std::string>()(table.name);
        for (const auto& schema : table.schemas) hash = hash * 31 + std::hash<std::string>()(schema);
        return hash;
    }
};
