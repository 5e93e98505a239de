#pragma once

#include "TOVICore/Features/QuickMenu.h"
#include "TOVICore/Workspace/TOVIPaths.h"

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace tovi {

// Ready-made texts the user commits often (ID numbers, addresses, replies) in
// named categories, kept in "tovi/snippets.json" of the user data directory,
// readable by the user only. The settings app edits them; the quick menu's
// phrases board shows them.
struct Snippets {
    struct Category {
        std::string id;  // UUID, upper-case text
        std::string name;
        std::vector<std::string> items;

        bool operator==(const Category&) const = default;
    };

    std::vector<Category> categories;

    // The names proposed for new categories.
    static inline const std::vector<std::string> presetNames{"证件", "手机号", "地址", "邮箱", "银行卡", "公司信息", "常用回复"};

    // The stored snippets; none when the file is missing or doesn't decode.
    static Snippets load(const TOVIPaths& paths);
    static std::filesystem::path file(const TOVIPaths& paths);
    // Whether load() would read these bytes of the file.
    static bool decodes(const std::string& bytes);
    // Replaces the file atomically, mode 0600, leaving out blank items (empty
    // or white space only). A file that doesn't decode is kept beside it as
    // "snippets.json.unreadable" first. Throws
    // std::filesystem::filesystem_error.
    void save(const TOVIPaths& paths) const;

    // One quick-menu tab a category, in order: id the UUID, an empty name shown
    // as "未命名", items trimmed with the blank ones left out.
    std::vector<QuickMenu::Symbols::Category> menuCategories() const;

    bool operator==(const Snippets&) const = default;
};

void to_json(nlohmann::json& json, const Snippets::Category& category);
void from_json(const nlohmann::json& json, Snippets::Category& category);
void to_json(nlohmann::json& json, const Snippets& snippets);
void from_json(const nlohmann::json& json, Snippets& snippets);

} // namespace tovi
