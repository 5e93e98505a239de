#pragma once

#include "TOVI_Settings/Model/SettingsModel.h"
#include "TOVICore/Workspace/SettingCatalog.h"
#include "TOVICore/tests/TestSupport.h"
#include "tovi/tests/ToviProcess.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <memory>

namespace tovi::test {

// A real settings model on a fresh workspace of its own (HOME, user folder
// and statistics in a temporary folder, the build's shared data), with
// automatic deploys paused. `deployed` runs the built tool's deploy first.
class KitWorkspace {
public:
    explicit KitWorkspace(bool deployed = false)
        : homeEnv_("HOME", home_.path().string()),
          userEnv_("TOVI_USER_DIR", (home_ / "Rime").string()),
          sharedEnv_("TOVI_SHARED_DIR", sharedSupport().string()),
          statsEnv_("TOVI_STATS_DIR", (home_ / "Stats").string()) {
        if (deployed && runTovi("deploy " + workspaceArguments(userDir())).status != 0)
            throw std::runtime_error("deploy failed");
        model = std::make_unique<SettingsModel>();
        model->pauseAutoDeploy();
    }

    std::filesystem::path userDir() const { return home_ / "Rime"; }

    // `tovi get <id>` on this workspace.
    std::string toolGet(const std::string& id) const {
        return runTovi("get " + id + " " + workspaceArguments(userDir())).out;
    }

private:
    TempDir home_;
    ScopedEnv homeEnv_;
    ScopedEnv userEnv_;
    ScopedEnv sharedEnv_;
    ScopedEnv statsEnv_;

public:
    std::unique_ptr<SettingsModel> model;
};

// A setting of the default configuration under "kit_test/", for rows of every kind.
inline SettingCatalog::Setting fixtureSetting(const std::string& name, SettingCatalog::Kind type) {
    SettingCatalog::Setting setting;
    setting.id = "kit_test." + name;
    setting.group = "general";
    setting.title = "测试 " + name;
    setting.file = "default";
    setting.keypath = "kit_test/" + name;
    setting.type = type;
    return setting;
}

inline SettingCatalog::Option option(ConfigValue value, std::string title) { return {std::move(value), std::move(title)}; }

} // namespace tovi::test
