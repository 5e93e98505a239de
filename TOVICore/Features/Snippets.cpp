/*
 * Stores the snippets as one JSON document and turns them into quick-menu tabs. Decoding is all or
 * nothing: load() gives an empty set when the file is missing or one category in it is malformed.
 * load(), decodes() and save() share decoded() as their test, so the bytes save() puts aside are
 * those load() couldn't use. menuCategories() works on the categories in memory and doesn't touch
 * the file.
 */
#include "TOVICore/Features/Snippets.h"

#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/UndecodableFiles.h"
#include "TOVICore/Support/JSONDecoding.h"
#include "TOVICore/Support/JSONEncoding.h"
#include "TOVICore/Support/UUID.h"
#include "TOVICore/Support/Unicode.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tovi {

using nlohmann::json;

void to_json(json& object, const Snippets::Category& category) {
    object = json::object();
    object["id"] = category.id;
    object["name"] = category.name;
    object["items"] = category.items;
}

void from_json(const json& object, Snippets::Category& category) {
    using namespace JSONDecoding;
    if (!object.is_object()) throw std::invalid_argument("snippet category: not an object");
    auto id = canonicalUUIDString(requiredValue(object, "id", text));
    if (!id) invalid("id");
    // The target is assigned after all three values have been read, so a throw leaves it as it
    // was.
    category = Snippets::Category{
        .id = std::move(*id),
        .name = requiredValue(object, "name", text),
        .items = requiredValue(object, "items", textList),
    };
}

void to_json(json& object, const Snippets& snippets) {
    object = json::object();
    object["categories"] = snippets.categories;
}

void from_json(const json& object, Snippets& snippets) {
    if (!object.is_object()) throw std::invalid_argument("snippets: not an object");
    const json& categories = JSONDecoding::required(object, "categories");
    if (!categories.is_array()) JSONDecoding::invalid("categories");
    // Runs the category from_json above on each element; the first one that throws rejects the
    // whole document.
    snippets.categories = categories.get<std::vector<Snippets::Category>>();
}

namespace {

std::filesystem::path snippetsFile(const TOVIPaths& paths) { return paths.toviDir() / "snippets.json"; }

std::optional<Snippets> decoded(const std::string& text) {
    // JSON syntax errors and the std::invalid_argument thrown by the from_json functions both
    // derive from std::exception, so one handler covers them.
    try {
        return json::parse(text).get<Snippets>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::filesystem::path Snippets::file(const TOVIPaths& paths) { return snippetsFile(paths); }

bool Snippets::decodes(const std::string& bytes) { return decoded(bytes).has_value(); }

Snippets Snippets::load(const TOVIPaths& paths) {
    const auto text = readFileIfPresent(snippetsFile(paths));
    if (!text) return {};
    return decoded(*text).value_or(Snippets{});
}

void Snippets::save(const TOVIPaths& paths) const {
    const auto file = snippetsFile(paths);
    std::filesystem::create_directories(paths.toviDir());
    // A blank item offers nothing in the quick menu: it is never stored.
    Snippets stored = *this;
    // Works on the copy, so the blank items stay in this object. Items are dropped but not
    // trimmed: " a " is stored with its spaces, and menuCategories() trims it for display.
    for (Category& category : stored.categories)
        std::erase_if(category.items, [](const std::string& item) { return trimmingWhitespace(item).empty(); });
    const std::string text = encodeJSON(json(stored));
    // The editor saves after every change: a hand-edited file that no longer
    // decodes would lose every snippet, so its bytes stay beside the new file.
    keepUndecodableBytes(file, [](const std::string& old) { return decoded(old).has_value(); });
    writeFileAtomically(file, text, 0600);
}

std::vector<QuickMenu::Symbols::Category> Snippets::menuCategories() const {
    std::vector<QuickMenu::Symbols::Category> tabs;
    for (const Category& category : categories) {
        QuickMenu::Symbols::Category tab{
            .id = category.id, .title = category.name.empty() ? "未命名" : category.name, .symbol = std::nullopt, .items = {}};
        // A category whose items are all blank still gets its tab, with no items in it.
        for (const auto& item : category.items)
            if (const auto trimmed = trimmingWhitespace(item); !trimmed.empty()) tab.items.emplace_back(trimmed);
        tabs.push_back(std::move(tab));
    }
    return tabs;
}

} // namespace tovi
