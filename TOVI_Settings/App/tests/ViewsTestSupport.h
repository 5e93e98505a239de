#pragma once

#include "TOVI_Settings/Kit/tests/KitTestSupport.h"
#include "TOVI_Settings/Model/SettingsModel.h"
#include "TOVICore/tests/TestSupport.h"

#include <filesystem>
#include <memory>
#include <string>

namespace tovi::test {

// A real model on a temporary workspace: HOME and the user folder temporary,
// the build's shared data; automatic deploys paused.
class ModelWorkspace {
public:
    ModelWorkspace()
        : homeEnv_("HOME", home_.path().string()),
          userDirEnv_("TOVI_USER_DIR", (home_.path() / "Rime").string()),
          sharedDirEnv_("TOVI_SHARED_DIR", sharedSupport().string()),
          model_(std::make_unique<SettingsModel>()) {
        model_->pauseAutoDeploy();
    }

    SettingsModel& model() { return *model_; }
    const std::filesystem::path& home() const { return home_.path(); }

private:
    TempDir home_;
    ScopedEnv homeEnv_;
    ScopedEnv userDirEnv_;
    ScopedEnv sharedDirEnv_;
    std::unique_ptr<SettingsModel> model_;
};

} // namespace tovi::test
