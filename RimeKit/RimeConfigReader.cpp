/*
 * Each read wraps the stored handle in a RimeConfig and asks the engine's librime API, on the main
 * thread only, turning a failed lookup into nullopt or an empty result. Text goes through
 * decodedUTF8 on its way out. The destructor closes the handle, through the main queue when it
 * runs on another thread. The engine is held by reference, so it must outlive the reader.
 */
#include "RimeKit/RimeConfigReader.h"

#include "RimeKit/MainQueue.h"
#include "RimeKit/RimeEngine.h"
#include "RimeKit/RimeText.h"

#include <rime_api.h>

namespace tovi {

RimeConfigReader::RimeConfigReader(RimeEngine& engine, void* handle) : engine_(engine), handle_(handle) {}

RimeConfigReader::~RimeConfigReader() {
    RimeApi* api = engine_.api();
    RimeConfig config{handle_};
    if (MainQueue::isMainThread()) {
        api->config_close(&config);
    } else {
        // The closure copies api and config because the reader is gone when it runs. The handle
        // stays open until the main thread next pumps or drains.
        MainQueue::shared().post([api, config]() mutable { api->config_close(&config); });
    }
}

std::optional<bool> RimeConfigReader::boolValue(const std::string& key) const {
    MainQueue::requireMainThread("RimeConfigReader::boolValue");
    RimeConfig config{handle_};
    Bool value = False;
    // The return value tells whether the key was read, so a stored false comes back as false and
    // not as nullopt.
    if (!engine_.api()->config_get_bool(&config, key.c_str(), &value)) return std::nullopt;
    return bool(value);
}

std::optional<int> RimeConfigReader::intValue(const std::string& key) const {
    MainQueue::requireMainThread("RimeConfigReader::intValue");
    RimeConfig config{handle_};
    int value = 0;
    if (!engine_.api()->config_get_int(&config, key.c_str(), &value)) return std::nullopt;
    return value;
}

std::optional<double> RimeConfigReader::doubleValue(const std::string& key) const {
    MainQueue::requireMainThread("RimeConfigReader::doubleValue");
    RimeConfig config{handle_};
    double value = 0;
    if (!engine_.api()->config_get_double(&config, key.c_str(), &value)) return std::nullopt;
    return value;
}

std::optional<std::string> RimeConfigReader::stringValue(const std::string& key) const {
    MainQueue::requireMainThread("RimeConfigReader::stringValue");
    RimeConfig config{handle_};
    const char* text = engine_.api()->config_get_cstring(&config, key.c_str());
    if (!text) return std::nullopt;
    return decodedUTF8(text);
}

std::size_t RimeConfigReader::listSize(const std::string& key) const {
    MainQueue::requireMainThread("RimeConfigReader::listSize");
    RimeConfig config{handle_};
    return engine_.api()->config_list_size(&config, key.c_str());
}

std::vector<std::string> RimeConfigReader::stringList(const std::string& key) const {
    std::vector<std::string> items;
    const std::size_t count = listSize(key);
    for (std::size_t i = 0; i < count; ++i) {
        // For "schema_list" the first item's path is "schema_list/@0". A skipped item shifts the
        // later ones down, so positions in the result can differ from librime's indexes.
        if (auto item = stringValue(key + "/@" + std::to_string(i))) items.push_back(std::move(*item));
    }
    return items;
}

std::vector<std::string> RimeConfigReader::mapKeys(const std::string& key) const {
    MainQueue::requireMainThread("RimeConfigReader::mapKeys");
    RimeApi* api = engine_.api();
    RimeConfig config{handle_};
    RimeConfigIterator iterator = {};
    // config_end belongs to a begin that succeeded, hence the early return here.
    if (!api->config_begin_map(&iterator, &config, key.c_str())) return {};
    std::vector<std::string> keys;
    while (api->config_next(&iterator)) {
        if (iterator.key) keys.push_back(decodedUTF8(iterator.key));
    }
    api->config_end(&iterator);
    return keys;
}

} // namespace tovi
