#pragma once

#include "TOVI_Settings/Kit/tests/KitTestSupport.h"
#include "TOVI_Settings/Model/SettingsModel.h"
#include "TOVI_Settings/Model/tests/ModelTestSupport.h"
#include "TOVICore/Maintenance/TOVIInstallations.h"
#include "TOVICore/tests/BundleFixture.h"
#include "TOVICore/tests/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

namespace tovi::test {

// A real model on a temporary workspace: HOME, its XDG folders and the user
// folder temporary (by default "Rime" in HOME; a desktop frontend's folder,
// such as ".local/share/fcitx5/rime", makes the workspace that frontend's),
// the build's shared data; automatic deploys paused.
class ModelWorkspace {
public:
    explicit ModelWorkspace(const std::filesystem::path& userDir = "Rime")
        : homeEnv_("HOME", home_.path().string()),
          dataHomeEnv_("XDG_DATA_HOME", (home_.path() / ".local/share").string()),
          configHomeEnv_("XDG_CONFIG_HOME", (home_.path() / ".config").string()),
          userDir_(home_.path() / userDir),
          userDirEnv_("TOVI_USER_DIR", userDir_.string()),
          sharedDirEnv_("TOVI_SHARED_DIR", sharedSupport().string()),
          dataDirsEnv_("XDG_DATA_DIRS", (home_.path() / "share").string()),
          model_(std::make_unique<SettingsModel>()) {
        model_->pauseAutoDeploy();
    }

    SettingsModel& model() { return *model_; }
    const std::filesystem::path& home() const { return home_.path(); }
    const std::filesystem::path& userDir() const { return userDir_; }

    // The input method bundle in HOME: the build's shared data, and a tool that
    // logs its arguments (one run a line) and runs the built one.
    void installBundle() {
        const std::filesystem::path bundle = TOVIInstallations::userURL(home_.path());
        writeTOVIBundle(bundle, "0.1.12", "1");
        std::filesystem::create_directory_symlink(sharedSupport(), bundle / "Contents/SharedSupport");
        const std::filesystem::path tool = bundle / "Contents/Helpers/tovi";
        writeFile(tool, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + toolLog().string() + "'\nexec '" TOVI_TEST_TOOL
                            "' \"$@\"\n");
        ::chmod(tool.c_str(), 0755);
    }

    // The arguments of each run of the bundle's tool so far.
    std::vector<std::string> toolRuns() const {
        std::vector<std::string> runs;
        std::string text = readFile(toolLog());
        for (size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1))
            runs.push_back(text.substr(0, end));
        return runs;
    }

private:
    std::filesystem::path toolLog() const { return home_ / "tool.log"; }

    TempDir home_;
    ScopedEnv homeEnv_;
    ScopedEnv dataHomeEnv_;
    ScopedEnv configHomeEnv_;
    std::filesystem::path userDir_;
    ScopedEnv userDirEnv_;
    ScopedEnv sharedDirEnv_;
    // The application scan sees only the applications a test installs, not the machine's.
    ScopedEnv dataDirsEnv_;
    std::unique_ptr<SettingsModel> model_;
};

// From now on the model detects the desktop's RIME frontend in this state:
// the framework (not installed: none) whose engine, once it answers, is
// "中州韵". Nothing: no detection ends with a status, as while the first one
// still runs.
inline void detectFrontendAs(SettingsModel& model, std::optional<FrontendStatus::State> state,
                             RimeFrontend::Kind framework = RimeFrontend::Kind::fcitx5) {
    using State = FrontendStatus::State;
    if (!state) {
        model.detectFrontend = []() -> FrontendStatus { throw std::runtime_error("no answer"); };
        model.setFrontendStatus(std::nullopt);
        return;
    }
    FrontendStatus status{*state, RimeFrontend{framework}, {}};
    if (*state == State::notInstalled) status.frontend.reset();
    if (*state == State::engineDisabled || *state == State::engineEnabled) status.engineName = "中州韵";
    model.detectFrontend = [status] { return status; };
    model.setFrontendStatus(status);
}

// A folder no file can be created in or renamed into for the life of the
// value: read-only, or immutable when running as root (whom permissions
// don't stop). `works()` is false where neither can be had.
class UnwritableFolder {
public:
    explicit UnwritableFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
        if (::geteuid() == 0) {
            immutable_ = std::system(("chattr +i '" + folder_.string() + "' 2>/dev/null").c_str()) == 0;
            works_ = immutable_;
        } else {
            works_ = ::chmod(folder_.c_str(), 0555) == 0;
        }
    }
    ~UnwritableFolder() {
        if (immutable_) std::system(("chattr -i '" + folder_.string() + "'").c_str());
        else ::chmod(folder_.c_str(), 0755);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    bool works() const { return works_; }

private:
    std::filesystem::path folder_;
    bool immutable_ = false;
    bool works_ = false;
};

} // namespace tovi::test
