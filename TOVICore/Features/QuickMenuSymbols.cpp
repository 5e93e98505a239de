/*
 * Converts symbol tables to and from JSON and loads them from disk. The symbol and emoji loaders
 * differ only in the file name; both try the user's file and then the shared one. Decoding reports
 * bad input by throwing, and the loader answers that by trying the next file.
 */
#include "TOVICore/Features/QuickMenu.h"

#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/JSONDecoding.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tovi {

using nlohmann::json;

void to_json(json& object, const QuickMenu::Symbols::Category& category) {
    object = json::object();
    object["id"] = category.id;
    object["title"] = category.title;
    // The key is left out when there is no symbol, which matches the optional read in from_json.
    if (category.symbol) object["symbol"] = *category.symbol;
    object["items"] = category.items;
}

void from_json(const json& object, QuickMenu::Symbols::Category& category) {
    using namespace JSONDecoding;
    if (!object.is_object()) throw std::invalid_argument("category: not an object");
    // The new value is complete before it is assigned, so a throw while reading a field leaves
    // `category` as it was.
    category = QuickMenu::Symbols::Category{
        .id = requiredValue(object, "id", text),
        .title = requiredValue(object, "title", text),
        .symbol = optionalValue(object, "symbol", text),
        .items = requiredValue(object, "items", textList),
    };
}

void to_json(json& object, const QuickMenu::Symbols& symbols) {
    object = json::object();
    object["categories"] = symbols.categories;
}

void from_json(const json& object, QuickMenu::Symbols& symbols) {
    if (!object.is_object()) throw std::invalid_argument("symbols: not an object");
    const json& categories = JSONDecoding::required(object, "categories");
    if (!categories.is_array()) JSONDecoding::invalid("categories");
    // Runs the category from_json on each element, so one malformed category rejects the whole
    // table.
    symbols.categories = categories.get<std::vector<QuickMenu::Symbols::Category>>();
}

namespace {

QuickMenu::Symbols loadFirstReadable(const TOVIPaths& paths, const char* fileName) {
    std::vector<std::filesystem::path> candidates{paths.toviDir() / fileName};
    if (paths.sharedDataDir) candidates.push_back(*paths.sharedDataDir / "tovi" / fileName);
    for (const auto& file : candidates) {
        const auto text = readFileIfPresent(file);
        if (!text) continue;
        try {
            // Tables are not merged: the file that decodes supplies all the categories.
            return json::parse(*text).get<QuickMenu::Symbols>();
        } catch (const std::exception&) {
            continue;
        }
    }
    return {};
}

} // namespace

QuickMenu::Symbols QuickMenu::Symbols::load(const TOVIPaths& paths) { return loadFirstReadable(paths, "symbols.json"); }

QuickMenu::Symbols QuickMenu::Symbols::loadEmojis(const TOVIPaths& paths) {
    return loadFirstReadable(paths, "emoji.json");
}

} // namespace tovi
