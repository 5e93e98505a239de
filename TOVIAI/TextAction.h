#pragma once

#include <string>

namespace tovi {

// What to do with a selected text: polish it, translate it, or follow one of
// the user's own actions (a name and a prompt).
class TextAction {
public:
    enum class Kind { custom, polish, translate };

    static TextAction custom(std::string name, std::string prompt) {
        return TextAction(Kind::custom, std::move(name), std::move(prompt));
    }
    static TextAction polish() { return TextAction(Kind::polish, {}, {}); }
    static TextAction translate() { return TextAction(Kind::translate, {}, {}); }

    Kind kind() const { return kind_; }
    // Of a custom action; empty otherwise.
    const std::string& name() const { return name_; }
    const std::string& prompt() const { return prompt_; }
    // The name of a custom action, "润色" or "翻译".
    std::string title() const;

    bool operator==(const TextAction&) const = default;

private:
    TextAction(Kind kind, std::string name, std::string prompt)
        : kind_(kind), name_(std::move(name)), prompt_(std::move(prompt)) {}

    Kind kind_;
    std::string name_;
    std::string prompt_;
};

} // namespace tovi
