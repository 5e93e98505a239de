#pragma once

#include "TOVICore/tests/TestSupport.h"

#include <QIcon>
#include <QStringList>

#include <filesystem>
#include <string>

namespace tovi::test {

// The applications of a desktop as desktop entries in `share` (an XDG data
// folder), all named by the shipped rules: kitty with its icon in an image
// file, GNOME's Console with a Chinese name and its icon in the hicolor theme
// there, GNOME's Terminal hidden from the menus, and Visual Studio Code with an
// icon no theme has. For its life the icon theme is looked up there, as a
// desktop sets it (offscreen has none).
class DesktopEntryFixture {
public:
    static constexpr const char* kittyColour = "#2a7ae2";
    static constexpr const char* consoleColour = "#e2662a";

    explicit DesktopEntryFixture(const std::filesystem::path& share) : share_(share) {
        const auto square = [](const char* colour) {
            return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48">)") +
                   R"(<rect x="2" y="2" width="44" height="44" rx="10" fill=")" + colour + R"("/></svg>)";
        };
        const std::filesystem::path kittyIcon = share / "pictures/kitty.svg";
        writeFile(kittyIcon, square(kittyColour));
        writeFile(share / "icons/hicolor/index.theme",
                  "[Icon Theme]\nName=Hicolor\nDirectories=scalable/apps\n\n"
                  "[scalable/apps]\nSize=48\nMinSize=16\nMaxSize=512\nType=Scalable\n");
        writeFile(share / "icons/hicolor/scalable/apps/org.gnome.Console.svg", square(consoleColour));
        writeFile(entry("kitty"), "[Desktop Entry]\nType=Application\nName=kitty\nExec=kitty\n"
                                  "Categories=System;TerminalEmulator;\nIcon=" + kittyIcon.string() + "\n");
        writeFile(entry("org.gnome.Console"),
                  "[Desktop Entry]\nType=Application\nName=Console\nName[zh_CN]=控制台\nExec=kgx\n"
                  "Icon=org.gnome.Console\nCategories=GTK;GNOME;Utility;TerminalEmulator;System;\n");
        writeFile(entry("org.gnome.Terminal"),
                  "[Desktop Entry]\nType=Application\nName=Terminal\nName[zh_CN]=终端\nExec=gnome-terminal\n"
                  "NoDisplay=true\nIcon=org.gnome.Terminal\n");
        writeFile(entry("code"), "[Desktop Entry]\nType=Application\nName=Visual Studio Code\nExec=code\n"
                                 "Icon=no-such-icon\nCategories=TextEditor;Development;IDE;\n");
        QIcon::setThemeSearchPaths({QString::fromStdString((share / "icons").string())});
        QIcon::setThemeName(QStringLiteral("hicolor"));
    }
    ~DesktopEntryFixture() {
        QIcon::setThemeSearchPaths(searchPaths_);
        QIcon::setThemeName(themeName_);
    }
    DesktopEntryFixture(const DesktopEntryFixture&) = delete;
    DesktopEntryFixture& operator=(const DesktopEntryFixture&) = delete;

    std::filesystem::path entry(const std::string& id) const {
        return share_ / "applications" / (id + ".desktop");
    }

private:
    std::filesystem::path share_;
    const QStringList searchPaths_ = QIcon::themeSearchPaths();
    const QString themeName_ = QIcon::themeName();
};

} // namespace tovi::test
