#pragma once

#include "TOVICore/Support/Error.h"

#include <optional>
#include <string>

namespace tovi {

// Why a schema's language model could not be chosen, taken back or disabled.
class LanguageModelSettingsError : public Error {
public:
    enum class Kind { InvalidName, MissingModel, MissingSchema };

    static LanguageModelSettingsError invalidName(std::string name);   // "语言模型名称无效：<name>"
    static LanguageModelSettingsError missingModel(std::string name);  // "未找到可用的本地语言模型：<name>.gram"
    // "未找到输入方案：<id>", or "…尚未选择默认方案" without an id.
    static LanguageModelSettingsError missingSchema(std::optional<std::string> schemaID);

    Kind kind() const { return kind_; }
    const std::optional<std::string>& value() const { return value_; }  // the name or schema id

    bool operator==(const LanguageModelSettingsError& other) const {
        return kind_ == other.kind_ && value_ == other.value_;
    }

private:
    LanguageModelSettingsError(Kind kind, std::optional<std::string> value, std::string description);

    Kind kind_;
    std::optional<std::string> value_;
};

} // namespace tovi
