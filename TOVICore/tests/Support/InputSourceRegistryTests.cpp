/*
 * Exercises a registry that keeps input sources in one JSON file. Registering a bundle reads its
 * property list and stores one source for the bundle itself and one for each input mode; enabling
 * sets a flag on one source by its id; listing reads the file back. The mutating calls answer with
 * a code, where ok is 0, and the tests check the file as well as the code, since a refused call
 * must leave stored data recoverable.
 */
#include "TOVICore/Support/InputSourceRegistry.h"

#include "TOVICore/tests/BundleFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

using namespace tovi;
namespace fs = std::filesystem;
using Source = InputSourceRegistry::Source;

namespace tovi {

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stand
// in the namespace that holds the registry, not in the unnamed one below.
void PrintTo(const Source& source, std::ostream* out) {
    *out << source.id << " (" << source.bundleID << " at " << source.bundlePath << (source.enabled ? ", enabled)" : ")");
}

} // namespace tovi

namespace {

const std::string toviID = "app.brelt.inputmethod.tovi";
const std::string hansID = "app.brelt.inputmethod.tovi.hans";

} // namespace

TEST(InputSourceRegistry, RegistersABundleAndItsInputModesNotEnabled) {
    for (const auto format : {test::PlistFormat::xml, test::PlistFormat::binary}) {
        test::TempDir root;
        const fs::path bundle = root / "TOVI.app";
        test::writeTOVIBundle(bundle, "1.0", "1", format);
        // The test does not make the state folder itself, so registering has to create it before
        // the file can be written.
        InputSourceRegistry registry(root / "state/input-sources.json");
        EXPECT_TRUE(registry.sources().empty());

        ASSERT_EQ(registry.registerBundle(bundle), InputSourceRegistry::ok);
        const std::vector<Source> expected = {{toviID, toviID, bundle.string(), false},
                                              {hansID, toviID, bundle.string(), false}};
        // The second argument asks for sources that are not enabled too; with false the same query
        // is empty here, because registering enables nothing.
        EXPECT_EQ(registry.list(toviID, true), expected);
        EXPECT_TRUE(registry.list(toviID, false).empty());
        EXPECT_TRUE(registry.list("other", true).empty());

        const auto document = nlohmann::json::parse(test::readFile(registry.file));
        // The mode comes after the bundle's own source, so it is at index 1. Its bundleID is the
        // bundle's, which is how list finds it under toviID. Key order plays no part in comparing
        // JSON objects.
        EXPECT_EQ(document["sources"][1],
                  nlohmann::json({{"bundleID", toviID}, {"bundlePath", bundle.string()}, {"enabled", false}, {"id", hansID}}));
    }
}

TEST(InputSourceRegistry, RegisteringAgainReplacesTheBundlesSourcesKeepingWhatWasEnabled) {
    test::TempDir root;
    const fs::path bundle = root / "TOVI.app";
    // The mode ending in old is declared only in this first version of the bundle, so that the
    // second registration has something to drop.
    test::writeBundle(bundle, {{"CFBundleIdentifier", toviID}}, test::PlistFormat::xml, {hansID, "app.brelt.inputmethod.tovi.old"});
    const fs::path other = root / "Other.app";
    test::writeBundle(other, {{"CFBundleIdentifier", std::string("org.example.other")}}, test::PlistFormat::binary);
    InputSourceRegistry registry(root / "input-sources.json");
    ASSERT_EQ(registry.registerBundle(bundle), 0);
    ASSERT_EQ(registry.registerBundle(other), 0);
    ASSERT_EQ(registry.enable(hansID), 0);
    ASSERT_EQ(registry.enable("app.brelt.inputmethod.tovi.old"), 0);

    test::writeTOVIBundle(bundle, "1.1", "2");
    // The same folder spelled with a dot and a trailing slash must count as the same bundle. Taken
    // literally, the path would differ from the stored one and from the bundlePath expected below.
    ASSERT_EQ(registry.registerBundle(root / "./TOVI.app/"), 0);
    // The bundle's sources are taken out and added again at the end, so the other bundle moves to
    // the front. The hans mode keeps its enabled flag, the bundle's own source stays off, and the
    // old mode is gone although it had been enabled.
    const std::vector<Source> expected = {
        {"org.example.other", "org.example.other", other.string(), false},
        {toviID, toviID, bundle.string(), false},
        {hansID, toviID, bundle.string(), true},
    };
    EXPECT_EQ(registry.sources(), expected);
}

TEST(InputSourceRegistry, EnablesSourcesById) {
    test::TempDir root;
    test::writeTOVIBundle(root / "TOVI.app", "1.0", "1");
    InputSourceRegistry registry(root / "input-sources.json");
    ASSERT_EQ(registry.registerBundle(root / "TOVI.app"), 0);

    // An unknown id is refused and adds no source.
    EXPECT_EQ(registry.enable("app.brelt.inputmethod.tovi.hant"), InputSourceRegistry::notFound);
    EXPECT_TRUE(registry.list(toviID, false).empty());
    EXPECT_EQ(registry.enable(hansID), 0);
    // Enabling a mode leaves the bundle's own source off; that takes its own call, after which two
    // sources are listed.
    EXPECT_EQ(registry.list(toviID, false), (std::vector<Source>{{hansID, toviID, (root / "TOVI.app").string(), true}}));
    EXPECT_EQ(registry.enable(toviID), 0);
    EXPECT_EQ(registry.list(toviID, false).size(), 2u);
}

TEST(InputSourceRegistry, RefusesWhatIsNoBundleAndReportsAPlaceThatCanNotBeWritten) {
    test::TempDir root;
    test::writeBundle(root / "NoIdentifier.app", {{"CFBundleName", std::string("x")}}, test::PlistFormat::xml);
    // The identifier must be text: the number 7 is refused just as a missing key is.
    test::writeBundle(root / "NumberIdentifier.app", {{"CFBundleIdentifier", int64_t(7)}}, test::PlistFormat::xml);
    test::writeFile(root / "Array.app/Contents/Info.plist",
                    "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>");
    InputSourceRegistry registry(root / "input-sources.json");
    for (const char* bundle : {"Missing.app", "NoIdentifier.app", "NumberIdentifier.app", "Array.app"})
        EXPECT_EQ(registry.registerBundle(root / bundle), InputSourceRegistry::notFound) << bundle;
    // A refused bundle must not even create an empty registry file.
    EXPECT_FALSE(fs::exists(registry.file));

    test::writeTOVIBundle(root / "TOVI.app", "1.0", "1");
    // A regular file stands where the registry's folder would go, so the folder can't be made and
    // the write fails even though the bundle is good.
    test::writeFile(root / "file", "a file where a folder should be");
    InputSourceRegistry unwritable(root / "file/input-sources.json");
    EXPECT_EQ(unwritable.registerBundle(root / "TOVI.app"), InputSourceRegistry::writeFailed);
}

TEST(InputSourceRegistry, AnUndecodableFileListsNothing) {
    test::TempDir root;
    InputSourceRegistry registry(root / "input-sources.json");
    // Being valid JSON is not enough: the root must be an object, sources an array, and an entry
    // must have its fields with the right types. The last text fails only because enabled is the
    // number 1 and not a boolean.
    for (const std::string text : {"", "{", "[]", R"({"sources": {}})", R"({"sources": [{"id": "a"}]})",
                                   R"({"sources": [{"id": "a", "bundleID": "b", "bundlePath": "/c", "enabled": 1}]})"}) {
        test::writeFile(registry.file, text);
        EXPECT_TRUE(registry.sources().empty()) << text;
    }
}

TEST(InputSourceRegistry, LivesWhereTheEnvironmentSaysOrInTheHomeLibrary) {
    {
        // The inner block ends this setting before the next one is made for the same variable.
        const test::ScopedEnv place("TOVI_INPUT_SOURCES_FILE", "/elsewhere/sources.json");
        EXPECT_EQ(InputSourceRegistry::defaultURL("/home/me"), "/elsewhere/sources.json");
    }
    const test::ScopedEnv place("TOVI_INPUT_SOURCES_FILE", "");
    EXPECT_EQ(InputSourceRegistry::defaultURL("/home/me"), "/home/me/Library/TOVI/input-sources.json");
}

TEST(InputSourceRegistry, NeverWritesOverAFileItCouldNotRead) {
    test::TempDir root;
    test::writeTOVIBundle(root / "TOVI.app", "1.0", "1");
    InputSourceRegistry registry(root / "input-sources.json");
    // The first text fails on the comma before the closing bracket, the second on the byte 0xff
    // inside an id, which can't occur in UTF-8. Both would otherwise describe one enabled source,
    // so overwriting them would lose a user's choice.
    const std::string unreadable[] = {
        R"({"sources": [{"id": "a", "bundleID": "a", "bundlePath": "/a", "enabled": true},]})",
        "{\"sources\": [{\"id\": \"a\xff\", \"bundleID\": \"a\", \"bundlePath\": \"/a\", \"enabled\": true}]}",
        "",
    };
    // Each damaged file is kept under a name of its own: a later one never
    // replaces an earlier copy.
    std::map<fs::path, std::string> kept;
    for (const std::string& text : unreadable) {
        // Both mutating calls must move the file aside and report it, so three texts give six kept
        // copies.
        for (const bool registering : {true, false}) {
            test::writeFile(registry.file, text);
            EXPECT_EQ(registering ? registry.registerBundle(root / "TOVI.app") : registry.enable(toviID),
                      InputSourceRegistry::unreadable)
                << text;
            EXPECT_FALSE(fs::exists(registry.file)) << text;
            // This has to stop the test on failure, because the next line dereferences the value.
            ASSERT_TRUE(registry.keptCopy);
            kept[*registry.keptCopy] = text;
        }
    }
    // The map is keyed by path, so a name used twice would leave fewer than six entries.
    EXPECT_EQ(kept.size(), 6u);
    EXPECT_TRUE(kept.contains(root / "input-sources.json.unreadable"));
    // The first copy gets the plain name; later ones get a number before the suffix, so the sixth
    // has 6.
    EXPECT_TRUE(kept.contains(root / "input-sources.json 6.unreadable"));
    // Reading the copies only after all six were made shows that no later one overwrote an earlier
    // one.
    for (const auto& [copy, text] : kept) EXPECT_EQ(test::readFile(copy), text) << copy;
    // Set aside, the place starts afresh.
    EXPECT_EQ(registry.registerBundle(root / "TOVI.app"), InputSourceRegistry::ok);
    // The two are the bundle and its mode; nothing from the damaged files is carried over.
    EXPECT_EQ(registry.sources().size(), 2u);
}

TEST(InputSourceRegistry, RefusesIdentifiersAndPathsThatAreNotUTF8) {
    test::TempDir root;
    InputSourceRegistry registry(root / "input-sources.json");
    test::writeTOVIBundle(root / "TOVI.app", "1.0", "1");
    ASSERT_EQ(registry.registerBundle(root / "TOVI.app"), InputSourceRegistry::ok);
    const std::string before = test::readFile(registry.file);

    // Written by hand: libplist's own writer drops such bytes.
    const auto writePlist = [](const fs::path& bundle, const std::string& id, const std::string& mode) {
        test::writeFile(bundle / "Contents/Info.plist",
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>CFBundleIdentifier</key><string>" + id + "</string>"
                        "<key>ComponentInputModeDict</key><dict><key>tsInputModeListKey</key><dict><key>" + mode +
                        "</key><dict/></dict></dict></dict></plist>\n");
    };
    // One bad byte is placed in each spot whose text would reach the file: the bundle identifier,
    // a mode, and the folder's path. The rest of each bundle is valid, so the refusal can only
    // come from that byte.
    writePlist(root / "Id.app", "org.example.\xff", "org.example.mode");
    writePlist(root / "Mode.app", "org.example.mode", "org.example.mode.\xfe");
    test::writeTOVIBundle(root / "\xff/TOVI.app", "1.0", "1");
    for (const fs::path bundle : {root / "Id.app", root / "Mode.app", root / "\xff/TOVI.app"})
        EXPECT_EQ(registry.registerBundle(bundle), InputSourceRegistry::invalidText) << bundle;
    // The refusals must leave the earlier registration byte for byte as it was.
    EXPECT_EQ(test::readFile(registry.file), before);
    EXPECT_NO_THROW((void)nlohmann::json::parse(before));
}
