// The programs speak of this computer, never of a Mac, and write keys as Linux
// desktops do. Every text a user can meet is a string literal of the sources of
// the app, the tool and the libraries they show texts of, or a string of the
// shipped catalogue and data files; each is checked, with a short table of
// literals that are no texts for the user.

#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovi::test {
namespace {

namespace fs = std::filesystem;

const fs::path sourceRoot = TOVI_TEST_SOURCE_DIR;

// Whole words (no ASCII letter on either side), and the two key glyphs anywhere.
const std::regex& platformWords() {
    static const std::regex words(
        "(^|[^A-Za-z])(Mac|macOS|iCloud|Time Machine|Apple|Option|Command)([^A-Za-z]|$)|⌘|⌥");
    return words;
}

struct Literal {
    std::string file;  // relative to the source root
    int line = 0;
    std::string text;
};

bool isIdentifierCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The string literals of a C++ source, outside comments, character literals
// and #include lines. Escapes are kept as written: the words looked for
// contain none.
std::vector<Literal> stringLiterals(const fs::path& file) {
    const std::string source = readFile(file);
    const std::string name = fs::relative(file, sourceRoot).string();
    std::vector<Literal> found;
    int line = 1;
    size_t i = 0;
    const auto skipTo = [&](size_t end) {
        for (end = std::min(end, source.size()); i < end; ++i)
            if (source[i] == '\n') ++line;
    };
    // The end of a quoted run that starts after i, its closing quote included.
    const auto quotedEnd = [&](char quote) {
        size_t end = i + 1;
        while (end < source.size() && source[end] != quote) end += source[end] == '\\' ? 2 : 1;
        return end + 1;
    };
    const auto find = [&](std::string_view what, size_t from) {
        const size_t at = source.find(what, from);
        return at == std::string::npos ? source.size() : at;
    };
    while (i < source.size()) {
        const char c = source[i];
        const char previous = i > 0 ? source[i - 1] : '\n';
        if (c == '#' && source.compare(i, 8, "#include") == 0) {
            skipTo(find("\n", i));
        } else if (source.compare(i, 2, "//") == 0) {
            skipTo(find("\n", i));
        } else if (source.compare(i, 2, "/*") == 0) {
            skipTo(find("*/", i) + 2);
        } else if (c == '\'' && !std::isdigit(static_cast<unsigned char>(previous))) {  // 1'000 is a number
            skipTo(quotedEnd('\''));
        } else if (c == 'R' && source.compare(i, 2, "R\"") == 0 &&
                   (!isIdentifierCharacter(previous) || std::string_view("8uUL").find(previous) != std::string_view::npos)) {
            const size_t open = find("(", i);
            const std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
            const size_t end = find(close, open);
            found.push_back({name, line, source.substr(open + 1, end - open - 1)});
            skipTo(end + close.size());
        } else if (c == '"') {
            const size_t end = quotedEnd('"');
            found.push_back({name, line, source.substr(i + 1, end - i - 2)});
            skipTo(end);
        } else {
            skipTo(i + 1);
        }
    }
    return found;
}

void collectStrings(const nlohmann::json& value, const std::string& file, std::vector<Literal>& into) {
    if (value.is_string()) into.push_back({file, 0, value.get<std::string>()});
    if (value.is_structured())
        for (const auto& element : value) collectStrings(element, file, into);
}

void collectStrings(const ConfigValue& value, const std::string& file, std::vector<Literal>& into) {
    if (value.kind() == ConfigValue::Kind::String) into.push_back({file, 0, *value.stringValue()});
    if (const auto* list = value.listValue())
        for (const ConfigValue& element : *list) collectStrings(element, file, into);
    if (const auto* entries = value.entries())
        for (const auto& entry : *entries) collectStrings(entry.value, file, into);
}

// Every text the app and the tool can show: the literals of their sources and
// of the libraries whose texts they pass on, and the shipped data's strings.
std::vector<Literal> userTexts() {
    std::vector<Literal> texts;
    for (const char* folder : {"TOVI_Settings", "tovi", "TOVICore", "TOVIAI", "TOVIPanel", "RimeKit"}) {
        for (auto it = fs::recursive_directory_iterator(sourceRoot / folder); it != fs::recursive_directory_iterator();
             ++it) {
            const std::string leaf = it->path().filename().string();
            if (it->is_directory() && (leaf == "tests" || leaf == "fuzz")) {
                it.disable_recursion_pending();
                continue;
            }
            const auto extension = it->path().extension();
            if (it->is_regular_file() && (extension == ".cpp" || extension == ".h")) {
                auto literals = stringLiterals(it->path());
                texts.insert(texts.end(), literals.begin(), literals.end());
            }
        }
    }
    std::vector<fs::path> data{sourceRoot / "TOVICore/Resources/catalog.json"};
    for (const auto& entry : fs::recursive_directory_iterator(sourceRoot / "SharedSupport"))
        if (entry.is_regular_file()) data.push_back(entry.path());
    for (const fs::path& file : data) {
        const std::string name = fs::relative(file, sourceRoot).string();
        if (file.extension() == ".json") collectStrings(nlohmann::json::parse(readFile(file)), name, texts);
        else if (file.extension() == ".yaml") collectStrings(ConfigValue::load(file), name, texts);
        else texts.push_back({name, 0, readFile(file)});
    }
    texts.push_back({"desktop entry", 0, readFile(sourceRoot / "TOVI_Settings/App/app.brelt.tovi.settings.desktop.in")});
    return texts;
}

struct Exception {
    const char* file;
    const char* text;
    const char* reason;
};

// Literals that name the other platform and are no text for the user here.
const std::vector<Exception>& exceptions() {
    static const std::vector<Exception> table{
        {"TOVI_Settings/App/Sync/SyncView.cpp", "使用 iCloud Drive",
         "offered only where the home folder has an iCloud Drive folder, which then is real"},
        {"TOVICore/Maintenance/Diagnostics.cpp", "macOS",
         "the name of the system entry in the diagnostics report's format, read by the developers"},
        {"TOVICore/Maintenance/AppUpdateChecker.cpp",
         "signed by a developer certificate issued by Apple for distribution",
         "compared with the signature checker's output, never shown"},
        {"TOVICore/Features/HotkeyFormatter.cpp", "Command",
         "a modifier name read from stored chords, shown as Super"},
    };
    return table;
}

TEST(PlatformWords, NoTextOfTheAppOrTheToolNamesTheOtherPlatform) {
    const std::vector<Literal> texts = userTexts();
    ASSERT_GT(texts.size(), 5000u);  // the scan reads the sources, not an empty tree
    std::set<std::pair<std::string, std::string>> excepted;
    for (const Exception& exception : exceptions()) excepted.emplace(exception.file, exception.text);

    std::set<std::pair<std::string, std::string>> used;
    for (const Literal& literal : texts) {
        if (!std::regex_search(literal.text, platformWords())) continue;
        if (excepted.contains({literal.file, literal.text})) {
            used.emplace(literal.file, literal.text);
            continue;
        }
        ADD_FAILURE() << literal.file << ":" << literal.line << ": " << literal.text;
    }
    // An exception nothing needs any more goes from the table.
    for (const Exception& exception : exceptions())
        EXPECT_TRUE(used.contains({exception.file, exception.text})) << exception.file << ": " << exception.text;
}

// The scan itself: what it takes for a text and what it leaves.
TEST(PlatformWords, TheScanReadsLiteralsOutsideCommentsAndIncludes) {
    TempDir folder;
    const fs::path file = folder.path() / "Sample.cpp";
    writeFile(file,
              "#include \"Options/Command.h\"\n"
              "// a comment about the Mac\n"
              "/* and one \"quoted\" across\n lines */\n"
              "char q = '\"'; int n = 1'000;\n"
              "auto a = QStringLiteral(\"这台 Mac 上\");\n"
              "auto b = R\"x(raw \"Apple\")x\";\n"
              "auto c = \"escaped \\\" ⌘\";\n");
    std::vector<std::string> found;
    for (const Literal& literal : stringLiterals(file)) found.push_back(literal.text);
    EXPECT_EQ(found, (std::vector<std::string>{"这台 Mac 上", "raw \"Apple\"", "escaped \\\" ⌘"}));

    const std::vector<std::pair<std::string, bool>> cases{
        {"这台 Mac 上", true},     {"Mac上", true},         {"macOS 26", true},      {"iCloud Drive", true},
        {"Time Machine", true},    {"Apple 端侧模型", true}, {"⌥ Option", true},     {"⌘", true},
        {"Command", true},         {"Contents/MacOS", false}, {"org.vim.MacVim", false}, {"Machine", false},
        {"LaunchOptions.h", false}, {"setOption", false},    {"Ctrl+Alt+M", false},   {"Options:", false},
    };
    for (const auto& [text, flagged] : cases) EXPECT_EQ(std::regex_search(text, platformWords()), flagged) << text;
}

// The tool's help, as CLI11 composes it from our texts and its own.
TEST(PlatformWords, TheToolsHelpNamesNoOtherPlatform) {
    for (const std::string command :
         {"", "deploy", "get", "set", "sync", "bench", "subscribe", "package", "import-squirrel", "register", "doctor",
          "diagnostics"}) {
        const std::string invocation = std::string("\"") + TOVI_TEST_TOOL + "\" " + command + " --help 2>&1";
        FILE* pipe = popen(invocation.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0) << command;
        EXPECT_NE(output.find("Usage"), std::string::npos) << command << ": " << output;
        EXPECT_FALSE(std::regex_search(output, platformWords())) << command << ": " << output;
    }
}

} // namespace
} // namespace tovi::test
