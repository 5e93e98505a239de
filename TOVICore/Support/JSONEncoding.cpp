/*
 * Writes a JSON value as text by recursion, adding every piece to one string that encodeJSON owns.
 * append lays out containers and passes keys and string values to appendString for quoting;
 * numbers, booleans and null use nlohmann's own dump.
 */
#include "TOVICore/Support/JSONEncoding.h"

#include <cstdio>

namespace tovi {

namespace {

void appendString(std::string& out, const std::string& text, JSONSlashes slashes) {
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += slashes == JSONSlashes::escaped ? "\\/" : "/"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void append(std::string& out, const nlohmann::json& value, int depth, JSONSlashes slashes) {
    const auto indent = [&](int level) { out.append(static_cast<size_t>(level) * 2, ' '); };
    if (value.is_object() || value.is_array()) {
        const bool object = value.is_object();
        out += object ? "{\n" : "[\n";
        bool first = true;
        // nlohmann keeps object members in key order.
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += ",\n";
            first = false;
            // depth is the container's own level, so its members sit one deeper and its closing
            // bracket returns to depth.
            indent(depth + 1);
            if (object) {
                appendString(out, it.key(), slashes);
                out += " : ";
            }
            append(out, it.value(), depth + 1, slashes);
        }
        // Ends the last member's line. An empty list at depth 0 has no such line and comes out as
        // "[\n\n]".
        out += '\n';
        indent(depth);
        out += object ? '}' : ']';
    } else if (value.is_string()) {
        appendString(out, value.get_ref<const std::string&>(), slashes);
    } else {
        out += value.dump();
    }
}

} // namespace

std::string encodeJSON(const nlohmann::json& value, JSONSlashes slashes) {
    std::string out;
    append(out, value, 0, slashes);
    return out;
}

} // namespace tovi
