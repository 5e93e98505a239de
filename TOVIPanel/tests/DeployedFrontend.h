#pragma once

#include "TOVICore/Workspace/ConfigValue.h"
#include "tovi/tests/ToviProcess.h"

#include <QImage>
#include <filesystem>
#include <stdexcept>

namespace tovi::test {

// The frontend configuration of a workspace deployed once per test program
// with the built tovi on the assembled shared data.
inline const ConfigValue& deployedFrontend() {
    static const ConfigValue frontend = [] {
        static TempDir dir;
        const auto user = dir / "Rime";
        if (runTovi("deploy " + workspaceArguments(user)).status != 0) throw std::runtime_error("deploy failed");
        return ConfigValue::load(user / "build/tovi.yaml");
    }();
    return frontend;
}

// Saves a picture as build/screenshots/panel-<name>.png.
inline void saveScreenshot(const QImage& image, const std::string& name) {
    const auto folder = binaryDir() / "screenshots";
    std::filesystem::create_directories(folder);
    image.save(QString::fromStdString((folder / ("panel-" + name + ".png")).string()));
}

} // namespace tovi::test
