/*
 * Loads the package list from JSON and finds packages in it by id. decode is strict and throws;
 * load wraps it and gives an empty registry instead, and bundled keeps the result of one such load
 * for the life of the process.
 */
#include "TOVICore/Packages/DictionaryRegistry.h"

#include "TOVICore/Support/CoreResources.h"
#include "TOVICore/Support/FileIO.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tovi {

using nlohmann::json;

const DictionaryRegistry& DictionaryRegistry::bundled() {
    // A local static is initialised once, even when threads race to the first call. An empty
    // result is kept as well, so a failed load is not tried again.
    static const DictionaryRegistry registry = [] {
        const auto file = CoreResources::url("registry", "json");
        return file ? load(*file) : DictionaryRegistry{};
    }();
    return registry;
}

DictionaryRegistry DictionaryRegistry::decode(std::string_view text) {
    const json document = json::parse(text);
    if (!document.is_object()) throw std::invalid_argument("registry is not an object");
    DictionaryRegistry registry;
    const json& version = document.at("version");
    if (!version.is_number_integer()) throw std::invalid_argument("registry version is not an integer");
    registry.version = version.get<int64_t>();
    // A missing key and an explicit null both leave the field unset; any other non-string makes
    // get_ref throw.
    if (const auto it = document.find("updated"); it != document.end() && !it->is_null())
        registry.updated = it->get_ref<const std::string&>();
    const json& packages = document.at("packages");
    if (!packages.is_array()) throw std::invalid_argument("packages is not a list");
    // One bad entry throws out of the loop and so rejects the whole list.
    for (const json& entry : packages) registry.packages.push_back(DictionaryPackage::fromJSON(entry));
    return registry;
}

DictionaryRegistry DictionaryRegistry::load(const std::filesystem::path& file) {
    const auto text = readFileIfPresent(file);
    if (!text) return {};
    try {
        return decode(*text);
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<DictionaryPackage> DictionaryRegistry::package(std::string_view id) const {
    for (const DictionaryPackage& candidate : packages)
        if (candidate.id == id) return candidate;
    return std::nullopt;
}

} // namespace tovi
