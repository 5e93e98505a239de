#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tovi {

class RimeEngine;

// Read-only access to one configuration librime opened (RimeEngine::openConfig,
// openSchema, openUserConfig); closed when the reader goes. Keys are librime
// paths: map keys joined by "/", list items as "@" and the index
// ("schema_list/@0/schema"). Reads are forgiving: nothing when librime has no
// such value.
class RimeConfigReader {
public:
    ~RimeConfigReader();
    RimeConfigReader(const RimeConfigReader&) = delete;
    RimeConfigReader& operator=(const RimeConfigReader&) = delete;

    std::optional<bool> boolValue(const std::string& key) const;
    std::optional<int> intValue(const std::string& key) const;
    std::optional<double> doubleValue(const std::string& key) const;
    std::optional<std::string> stringValue(const std::string& key) const;
    std::size_t listSize(const std::string& key) const;
    // The text items of a list, in order; items that are not text are skipped.
    std::vector<std::string> stringList(const std::string& key) const;
    std::vector<std::string> mapKeys(const std::string& key) const;

private:
    friend class RimeEngine;
    RimeConfigReader(RimeEngine& engine, void* handle);

    RimeEngine& engine_;
    void* handle_;
};

} // namespace tovi
