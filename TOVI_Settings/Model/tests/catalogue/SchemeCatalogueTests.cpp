/*
 * Installs schema packages through the settings model into a test home and checks the result with
 * a package manager opened on the same paths. Installs, uninstalls and deploys give futures, which
 * the tests await before reading the last error or the installed packages. One test goes on to
 * deploy a schema and type with it; the other follows the requirements between packages when
 * installing and when uninstalling.
 */
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVI_Settings/Model/tests/ModelTestSupport.h"

#include "RimeKit/tests/RimeTestWorkspace.h"
#include "TOVICore/Packages/PackageManager.h"

#include <gtest/gtest.h>

namespace tovi {
namespace {

using namespace test;
using Kind = SettingsModel::DeployState::Kind;

// The schema packages the build packs from Debian's rime data, installed
// through the model from the registry the application ships: jyut6ping3
// requires cangjie5; after both, the Cantonese schema made primary deploys
// through the tool and types its words.
TEST(SchemeCatalogue, InstallsTwoShippedPackagesAndTheirSchemaTypes) {
    SettingsHome home;
    home.installBundle();
    SettingsModel model;
    // With automatic deploys paused, the deploy awaited below is the one this test asks for.
    model.pauseAutoDeploy();
    const DictionaryPackage cangjie = model.registry().package("cangjie5").value();
    const DictionaryPackage cantonese = model.registry().package("jyut6ping3").value();
    ASSERT_EQ(cantonese.requires_, std::vector<std::string>{"cangjie5"});

    std::vector<std::string> activity;
    // The signal carries no package, so the entry is looked up each time, and a text equal to the
    // last one noted is left out.
    QObject::connect(&model, &SettingsModel::packageActivityChanged, [&] {
        const auto found = model.packageActivity().find("jyut6ping3");
        if (found != model.packageActivity().end() && (activity.empty() || activity.back() != found->second))
            activity.push_back(found->second);
    });
    const QFuture<void> first = model.install(cangjie);
    // Asked for before the first is awaited. The expected activity has no text about bringing
    // cangjie5, so this install has to find it already in place.
    const QFuture<void> second = model.install(cantonese);
    await(first, 120s);
    await(second, 120s);
    EXPECT_EQ(model.lastError(), std::nullopt);
    EXPECT_EQ(activity, (std::vector<std::string>{"准备下载…", "downloading " + cantonese.source.url.value(),
                                                  "extracting", "installing 18 files"}));
    const PackageManager packages(model.paths(), model.registry());
    EXPECT_TRUE(packages.installed("cangjie5"));
    ASSERT_TRUE(packages.installed("jyut6ping3"));
    EXPECT_EQ(packages.installed("jyut6ping3")->sha256, cantonese.sha256);

    model.makePrimary("jyut6ping3");
    // The choice is only pending here, as the first schema of the list; the deploy below builds
    // it.
    EXPECT_EQ(model.store().pendingSchemas().front(), "jyut6ping3");
    await(model.deploy(false), 300s);
    ASSERT_EQ(model.deployState().kind, Kind::succeeded) << model.deployState().message;
    EXPECT_TRUE(std::filesystem::exists(home.userDir() / "build/jyut6ping3.schema.yaml"));

    RimeEngine& engine = RimeEngine::shared();
    engine.initialize(deployedTraits(home.userDir(), home.path() / "logs"));
    {
        // The session has a scope of its own so that it is gone before finalize() ends the engine.
        const auto session = engine.createSession();
        EXPECT_EQ(candidatesFor(*session, "jyut6ping3", "hoenggong").at(0), "香港");
    }
    engine.finalize();
    MainQueue::shared().drain();
}

// 注音 requires 仓颉五代 and 地球拼音: one install brings all three and says
// so while it runs; neither required package can then be uninstalled.
TEST(SchemeCatalogue, InstallingAPackageBringsWhatItRequires) {
    SettingsHome home;
    home.installBundle();
    SettingsModel model;
    model.pauseAutoDeploy();
    const DictionaryPackage bopomofo = model.registry().package("bopomofo").value();

    std::vector<std::string> activity;
    QObject::connect(&model, &SettingsModel::packageActivityChanged, [&] {
        const auto found = model.packageActivity().find("bopomofo");
        if (found != model.packageActivity().end() && (activity.empty() || activity.back() != found->second))
            activity.push_back(found->second);
    });
    await(model.install(bopomofo), 120s);
    EXPECT_EQ(model.lastError(), std::nullopt);
    const PackageManager packages(model.paths(), model.registry());
    for (const char* id : {"cangjie5", "terra_pinyin", "bopomofo"}) EXPECT_TRUE(packages.installed(id)) << id;
    // Each text is searched for instead of comparing the whole list, so the steps in between and
    // their order stay open.
    for (const char* text : {"installing cangjie5, which bopomofo requires", "installing terra_pinyin, which bopomofo requires"})
        EXPECT_NE(std::find(activity.begin(), activity.end(), text), activity.end()) << text;

    // The refusal arrives through lastError() while the future still finishes, and the package
    // stays installed.
    await(model.uninstall(model.registry().package("terra_pinyin").value()), 60s);
    EXPECT_EQ(model.lastError(), "package 'terra_pinyin' is required by the installed package 'bopomofo' (" +
                                     bopomofo.title + "); uninstall that first");
    EXPECT_TRUE(packages.installed("terra_pinyin"));
}

} // namespace
} // namespace tovi
