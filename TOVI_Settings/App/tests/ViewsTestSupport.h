#pragma once

#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Model/SettingsModel.h"
#include "TOVICore/tests/TestSupport.h"

#include <QImage>
#include <QWidget>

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

// Saves a picture as build/screenshots/<name>.png.
inline void saveScreenshot(const QImage& image, const std::string& name) {
    const auto folder = binaryDir() / "screenshots";
    std::filesystem::create_directories(folder);
    image.save(QString::fromStdString((folder / (name + ".png")).string()));
}

// Forces an appearance for the life of the value, then restores the platform's.
class ForcedAppearance {
public:
    explicit ForcedAppearance(Theme::Appearance appearance) { Theme::setForcedAppearance(appearance); }
    ~ForcedAppearance() { Theme::setForcedAppearance(std::nullopt); }
    ForcedAppearance(const ForcedAppearance&) = delete;
    ForcedAppearance& operator=(const ForcedAppearance&) = delete;
};

} // namespace tovi::test
