/*
 * Runs PackageManager against real zip files, a temporary user folder and a loopback HTTP server.
 * An installation goes from the registry entry through download or cache, digest check and
 * unpacking to copying, and ends with a manifest of file digests; later installs and removals
 * compare the files on disk with those digests. The tests follow this path and its failures, and
 * mostly compare whole folder listings, so leftovers show up as well as missing files. Much of the
 * state under test is on disk, so a new manager over the same paths picks up where another
 * stopped.
 */
#include "TOVICore/Packages/PackageManager.h"

#include "TOVICore/tests/LoopbackServer.h"
#include "TOVICore/tests/TestSupport.h"
#include "TOVICore/tests/ZipWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>

using namespace tovi;
namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace {

const std::string schemaText = "schema:\n  schema_id: mini\n  name: Mini\n";
const std::string dictText = "---\nname: mini\nversion: \"1\"\n...\n\xe4\xbd\xa0\xe5\xa5\xbd\tni hao\n";

// Every path below the folder, "/"-separated, folders ending in "/".
std::vector<std::string> tree(const fs::path& folder) {
    // A folder that does not exist gives the same empty list as an empty one.
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = entry.path().lexically_relative(folder).generic_string();
        // is_directory follows links, so the second test keeps a link to a folder from being
        // listed as a folder.
        if (entry.is_directory() && !entry.is_symlink()) name += "/";
        names.push_back(name);
    }
    // Directory iteration has no fixed order, and the tests compare exact lists.
    std::sort(names.begin(), names.end());
    return names;
}

// Returns the archive as bytes and removes the file, so that a test decides whether they reach the
// manager through the server or as a local file.
std::string zipBytes(const fs::path& scratch, const std::vector<test::ZipEntry>& entries) {
    test::writeZip(scratch, entries);
    std::string bytes = test::readFile(scratch);
    fs::remove(scratch);
    return bytes;
}

class PackageManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(paths.userDataDir);
        fs::create_directories(temporary);
        // Sends temporary files to a folder of the test's own, where an empty listing proves that
        // nothing was left behind.
        temporaryEnv.emplace("TMPDIR", temporary.string());
        // The handler is registered before the server starts and matches every path. It runs on
        // the server's side, so served and requests are shared with the test and guarded by the
        // mutex.
        server.server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            // Counted before the lookup, so requests answered with 404 count too.
            ++requests;
            const auto it = served.find(request.path);
            if (it == served.end()) {
                response.status = 404;
                return;
            }
            response.set_content(it->second, "application/octet-stream");
        });
        server.start();
    }

    void serve(const std::string& path, std::string bytes) {
        std::lock_guard lock(mutex);
        served[path] = std::move(bytes);
    }
    int requestCount() {
        std::lock_guard lock(mutex);
        return requests;
    }

    // A zip with one folder holding the schema, plus what must never be installed.
    std::string miniZip(const std::string& schema = schemaText) {
        // Six entries, of which two are installed: the schema and the dictionary. The wrapping
        // folder "mini/" is dropped from their names.
        return zipBytes(dir / "build.zip", {{"mini/"},
                                            {"mini/mini.schema.yaml", schema},
                                            {"mini/mini.dict.yaml", dictText},
                                            {"mini/.git/config", "[core]\n"},
                                            {"mini/luna_pinyin.userdb/data", "user words"},
                                            {"__MACOSX/mini/._mini.schema.yaml", "resource fork"}});
    }

    // Describes the given bytes truthfully, digest included, so a package from here verifies until
    // a test alters a field. Repo, tag and asset together lead to
    // /example/mini/releases/download/v1/mini.zip, the path under which tests serve the archive.
    DictionaryPackage package(const std::string& bytes, DictionaryPackage::Kind kind = DictionaryPackage::Kind::schema) {
        DictionaryPackage p;
        p.id = "mini";
        p.title = "Mini";
        p.summary = "A tiny schema";
        p.homepage = "https://example.org/mini";
        p.license = "MIT";
        p.kind = kind;
        p.schemas = {"mini"};
        p.source.type = "github-release";
        p.source.repo = "example/mini";
        p.source.tag = "v1";
        p.source.asset = "mini.zip";
        p.sha256 = PackageManager::sha256OfData(bytes);
        return p;
    }

    // The registry holds just the given packages; an empty list still allows installing a package
    // passed directly and uninstalling by manifest.
    PackageManager manager(std::vector<DictionaryPackage> packages) {
        DictionaryRegistry registry;
        registry.version = 1;
        registry.packages = std::move(packages);
        PackageManager result(paths, registry);
        // Release addresses are built on this root, so they reach the loopback server.
        result.codeHosting.web = server.url("/");
        return result;
    }

    // Comes first because paths and temporary are initialised from it.
    test::TempDir dir;
    TOVIPaths paths{dir / "user"};
    fs::path temporary = dir / "tmp";
    std::optional<test::ScopedEnv> temporaryEnv;
    test::LoopbackServer server;
    std::mutex mutex;
    std::map<std::string, std::string> served;
    int requests = 0;
};

} // namespace

TEST_F(PackageManagerTest, InstallsASchemaPackageAndReusesTheVerifiedCache) {
    const std::string zip = miniZip();
    serve("/example/mini/releases/download/v1/mini.zip", zip);
    auto pkg = package(zip);
    pkg.attribution = "Example authors";
    const PackageManager packages = manager({pkg});

    std::vector<std::string> progress;
    const InstalledPackage record = packages.install("mini", [&](const std::string& text) { progress.push_back(text); });
    const std::string address = server.url("/example/mini/releases/download/v1/mini.zip");
    // The exact list also shows that the excluded entries of the zip are not counted among the
    // files to install.
    EXPECT_THAT(progress, ElementsAre("downloading " + address, "extracting", "installing 2 files"));
    EXPECT_EQ(test::readFile(paths.userDataDir / "mini.schema.yaml"), schemaText);
    EXPECT_EQ(test::readFile(paths.userDataDir / "mini.dict.yaml"), dictText);
    // The cached copy is named by the first 16 digits of its digest and the file name, so builds
    // with different digests don't normally share a name.
    EXPECT_THAT(tree(paths.userDataDir),
                ElementsAre("mini.dict.yaml", "mini.schema.yaml", "tovi/", "tovi/cache/",
                            "tovi/cache/" + pkg.sha256.substr(0, 16) + "-mini.zip", "tovi/packages/",
                            "tovi/packages/mini.json"));
    // Both the download and the unpacked folder are gone from the temporary folder.
    EXPECT_THAT(tree(temporary), ElementsAre());

    const std::string schemaDigest = PackageManager::sha256OfData(schemaText);
    const std::string dictDigest = PackageManager::sha256OfData(dictText);
    EXPECT_EQ(record.version, "v1");
    EXPECT_EQ(record.sha256, pkg.sha256);
    EXPECT_EQ(record.files, (std::map<std::string, std::string>{{"mini.dict.yaml", dictDigest},
                                                                 {"mini.schema.yaml", schemaDigest}}));
    EXPECT_EQ(record.sourceURL, address);
    EXPECT_FALSE(record.backupDir);
    // Reading the manifest back gives an equal record, so each compared field must survive being
    // written as text, the time of installation included.
    EXPECT_EQ(packages.installed("mini"), record);

    // The manifest writes each slash of the address as a backslash and a slash, so the expected
    // text needs the same.
    std::string escapedAddress = address;
    for (size_t at = 0; (at = escapedAddress.find('/', at)) != std::string::npos; at += 2)
        escapedAddress.replace(at, 1, "\\/");
    // Fixes the format byte for byte: sorted keys, two spaces of indentation, a space on each side
    // of the colon and no final newline. A field without a value, here backupDir, is left out and
    // not written as null.
    EXPECT_EQ(test::readFile(packages.manifestURL("mini")),
              "{\n"
              "  \"attribution\" : \"Example authors\",\n"
              "  \"files\" : {\n"
              "    \"mini.dict.yaml\" : \"" + dictDigest + "\",\n"
              "    \"mini.schema.yaml\" : \"" + schemaDigest + "\"\n"
              "  },\n"
              "  \"id\" : \"mini\",\n"
              "  \"installedAt\" : \"" + iso8601String(record.installedAt) + "\",\n"
              "  \"license\" : \"MIT\",\n"
              "  \"sha256\" : \"" + pkg.sha256 + "\",\n"
              "  \"sourceURL\" : \"" + escapedAddress + "\",\n"
              "  \"version\" : \"v1\"\n"
              "}");

    progress.clear();
    // Taken after the first install, so an unchanged count proves that the second one used the
    // cache without asking the server.
    const int before = requestCount();
    packages.install("mini", [&](const std::string& text) { progress.push_back(text); });
    EXPECT_THAT(progress, ElementsAre("using cached mini.zip", "extracting", "installing 2 files"));
    EXPECT_EQ(requestCount(), before);
    // Files that still match the manifest are replaced without a backup.
    EXPECT_FALSE(fs::exists(paths.toviDir() / "backup"));
}

TEST_F(PackageManagerTest, BacksUpTheUsersFilesAndUninstallKeepsEditedOnes) {
    const std::string zip = miniZip();
    const fs::path archive = dir / "mini.zip";
    test::writeFile(archive, zip);
    const PackageManager packages = manager({package(zip)});
    // No manifest lists this file yet, so the installation must take it for the user's own.
    test::writeFile(paths.userDataDir / "mini.dict.yaml", "my own dictionary");

    const InstalledPackage first = packages.install(package(zip), archive);
    // Checked with ASSERT because the next line dereferences it.
    ASSERT_TRUE(first.backupDir);
    const fs::path backup = *first.backupDir;
    EXPECT_EQ(backup.parent_path(), paths.toviDir() / "backup");
    EXPECT_TRUE(backup.filename().string().starts_with("mini-"));
    // The name carries the time of installation with its colons removed.
    EXPECT_EQ(backup.filename().string().find(':'), std::string::npos);
    EXPECT_EQ(test::readFile(backup / "mini.dict.yaml"), "my own dictionary");
    EXPECT_EQ(test::readFile(paths.userDataDir / "mini.dict.yaml"), dictText);

    // Installing again over untouched files needs no backup.
    const InstalledPackage second = packages.install(package(zip), archive);
    // The files on disk have the digests recorded by the first install, so they count as the
    // package's own.
    EXPECT_FALSE(second.backupDir);
    EXPECT_EQ(test::readFile(packages.manifestURL("mini")).find("backupDir"), std::string::npos);

    // Another edit displaced at once goes to a backup of its own, numbered when
    // it falls within the same second; the first stays.
    test::writeFile(paths.userDataDir / "mini.dict.yaml", "my second dictionary");
    const InstalledPackage third = packages.install(package(zip), archive);
    ASSERT_TRUE(third.backupDir);
    // Rebuilds the folder's name from the record: 2025-03-01T08:15:00Z would become
    // 2025-03-01T081500Z.
    std::string thirdStamp = iso8601String(third.installedAt);
    std::erase(thirdStamp, ':');
    // Times are in whole seconds, so both installs can ask for the same name; the suffix " 2" is
    // expected just in that case, which keeps the test independent of its speed.
    EXPECT_EQ(fs::path(*third.backupDir).filename(),
              "mini-" + thirdStamp + (third.installedAt == first.installedAt ? " 2" : ""));
    EXPECT_EQ(test::readFile(fs::path(*third.backupDir) / "mini.dict.yaml"), "my second dictionary");
    EXPECT_EQ(test::readFile(backup / "mini.dict.yaml"), "my own dictionary");

    // The digest no longer matches the manifest, which is how uninstall recognises a file it must
    // leave.
    test::writeFile(paths.userDataDir / "mini.schema.yaml", "edited by the user");
    const auto removal = packages.uninstall("mini");
    EXPECT_THAT(removal.removed, ElementsAre("mini.dict.yaml"));
    EXPECT_THAT(removal.kept, ElementsAre("mini.schema.yaml"));
    EXPECT_EQ(test::readFile(paths.userDataDir / "mini.schema.yaml"), "edited by the user");
    EXPECT_FALSE(fs::exists(paths.userDataDir / "mini.dict.yaml"));
    EXPECT_FALSE(fs::exists(packages.manifestURL("mini")));
    // Uninstalling neither deletes the backup nor puts it back in place.
    EXPECT_EQ(test::readFile(backup / "mini.dict.yaml"), "my own dictionary");
    try {
        // The manifest went with the first removal, and without it the package counts as not
        // installed.
        packages.uninstall("mini");
        ADD_FAILURE() << "uninstalled twice";
    } catch (const PackageError& error) {
        EXPECT_EQ(error.description(), "package 'mini' is not installed");
    }
}

TEST_F(PackageManagerTest, ReinstallRemovesStaleFilesUnlessChangedOrShared) {
    const fs::path archive = dir / "pkg.zip";
    // Rewrites one archive and builds a new manager for each call, so what is known about earlier
    // installs comes from the manifests on disk.
    const auto install = [&](const std::string& id, const std::vector<test::ZipEntry>& entries) {
        test::writeZip(archive, entries);
        auto pkg = package(test::readFile(archive));
        pkg.id = id;
        return manager({pkg}).install(pkg, archive);
    };
    install("other", {{"shared.txt", "shared"}});
    // The contents of shared.txt are the same in both packages, so two manifests list it with one
    // digest.
    install("mini", {{"old.txt", "old"}, {"edited.txt", "edited"}, {"shared.txt", "shared"}, {"kept.txt", "k"}});
    test::writeFile(paths.userDataDir / "edited.txt", "changed by the user");

    // The new archive lacks three of the four earlier files. old.txt is unchanged and goes,
    // edited.txt differs from its recorded digest and stays, and shared.txt stays because "other"
    // lists it too.
    const InstalledPackage next = install("mini", {{"kept.txt", "k2"}});
    EXPECT_THAT(next.files, ElementsAre(::testing::Key("kept.txt")));
    EXPECT_FALSE(fs::exists(paths.userDataDir / "old.txt"));
    EXPECT_EQ(test::readFile(paths.userDataDir / "edited.txt"), "changed by the user");
    EXPECT_EQ(test::readFile(paths.userDataDir / "shared.txt"), "shared");
    EXPECT_EQ(test::readFile(paths.userDataDir / "kept.txt"), "k2");
    // kept.txt was still as installed, so replacing k by k2 displaces nothing of the user's.
    EXPECT_FALSE(next.backupDir);

    // "mini" no longer lists shared.txt, so "other" is its last owner and takes it along. The
    // empty registry shows that removal works from manifests alone.
    const auto removal = manager({}).uninstall("other");
    EXPECT_THAT(removal.removed, ElementsAre("shared.txt"));
}

TEST_F(PackageManagerTest, FailedDownloadsGiveExactTextsAndChangeNothing) {
    const std::string zip = miniZip();
    serve("/example/mini/releases/download/v1/mini.zip", zip);
    const std::string gram(100, 'g');
    serve("/models/zh.gram", gram);

    auto missing = package(zip);
    // Nothing is served for v2, so the server answers 404.
    missing.source.tag = "v2";
    auto wrongDigest = package(zip);
    wrongDigest.sha256 = std::string(64, 'a');
    auto model = package(gram, DictionaryPackage::Kind::model);
    // The digest is that of the 100 bytes served, so the declared size of 101 is the one thing
    // wrong.
    model.source = {.type = "url", .url = server.url("/models/zh.gram"), .filename = "zh.gram"};
    model.size = 101;
    auto badName = package(zip);
    // The file name becomes part of a path in the cache, so a name that climbs out of its folder
    // is refused.
    badName.source.filename = "../mini.zip";
    auto noAddress = package(zip);
    // A release address can't be built without the asset.
    noAddress.source.asset.reset();

    struct Case { DictionaryPackage package; std::string message; };
    const std::vector<Case> cases{
        {missing, "download failed: HTTP 404 for " + server.url("/example/mini/releases/download/v2/mini.zip")},
        {wrongDigest, "sha256 mismatch: expected " + wrongDigest.sha256 + ", got " +
                          PackageManager::sha256OfData(zip) + " \u2014 refusing to install"},
        {model, "download failed: model size mismatch: expected 101, got 100"},
        {badName, "download failed: invalid file name ../mini.zip"},
        {noAddress, "package 'mini' has no download URL"},
    };
    for (const Case& c : cases) {
        try {
            manager({c.package}).install("mini");
            ADD_FAILURE() << c.message;
        } catch (const PackageError& error) {
            EXPECT_EQ(error.description(), c.message);
        }
        // The cache folder may stay, but no cached file, manifest or installed file may follow a
        // failure.
        EXPECT_THAT(tree(paths.userDataDir), ElementsAre("tovi/", "tovi/cache/")) << c.message;
        EXPECT_THAT(tree(temporary), ElementsAre()) << c.message;
    }

    // An https address redirected to plain http, as the HTTP client refuses it.
    PackageManager redirected = manager({package(zip)});
    // Replaces the transfer with one that throws, which tests how the error is worded without a
    // server that redirects.
    redirected.downloadFile = [](const HTTPRequest&) -> HTTPFileResult {
        throw HTTPError::insecureRedirect("http://mirror.example/mini.zip");
    };
    try {
        redirected.install("mini");
        ADD_FAILURE() << "no error";
    } catch (const PackageError& error) {
        EXPECT_EQ(error.description(), "download failed: " + server.url("/example/mini/releases/download/v1/mini.zip") +
                                           " redirected to the unencrypted address http://mirror.example/mini.zip; not followed");
    }
    EXPECT_THAT(tree(paths.userDataDir), ElementsAre("tovi/", "tovi/cache/"));

    // Through a substitute data download the same checks hold and nothing is cached.
    PackageManager substitute = manager({wrongDigest, model});
    // The substitute hands over bytes in memory instead of a file; the digest is still checked
    // against the registry entry before anything is stored.
    substitute.setFetch([&](const Url& url) { return url.path() == "/models/zh.gram" ? gram : zip; });
    EXPECT_THROW(substitute.install("mini"), PackageError);
    EXPECT_THAT(tree(paths.cacheDir()), ElementsAre());
}

TEST_F(PackageManagerTest, FileURLsAreDownloadsOfTheirLocalFile) {
    const std::string zip = miniZip();
    // The space in the folder's name makes the address differ from the path, so a missing decoding
    // step would fail here.
    fs::create_directories(dir / "shipped packages");
    test::writeFile(dir / "shipped packages/mini.zip", zip);
    // Opening a FIFO for reading normally blocks until somebody writes to it. The manager has to
    // find out that it is not a regular file instead of waiting.
    ASSERT_EQ(::mkfifo((dir / "shipped packages/pipe.zip").c_str(), 0600), 0);
    // Encodes segment by segment, so the space becomes %20 while the slashes remain separators.
    const auto fileURL = [&](const std::string& name) {
        std::string url = "file://";
        for (const std::string& segment : pathSegments((dir / "shipped packages" / name).string()))
            url += "/" + Url::percentEncoded(segment);
        return url;
    };
    auto pkg = package(zip);
    pkg.source = {.type = "file", .url = fileURL("mini.zip")};

    std::vector<std::string> progress;
    const PackageManager packages = manager({pkg});
    const InstalledPackage record = packages.install("mini", [&](const std::string& text) { progress.push_back(text); });
    EXPECT_THAT(progress, ElementsAre("downloading " + fileURL("mini.zip"), "extracting", "installing 2 files"));
    EXPECT_EQ(test::readFile(paths.userDataDir / "mini.schema.yaml"), schemaText);
    EXPECT_EQ(record.sourceURL, fileURL("mini.zip"));
    // The source is copied, not moved into the cache.
    EXPECT_EQ(test::readFile(dir / "shipped packages/mini.zip"), zip);
    EXPECT_THAT(tree(temporary), ElementsAre());

    // Through the data download too, and a missing file or a FIFO fails at once.
    PackageManager throughData = manager({pkg});
    throughData.setFetch(&PackageManager::defaultFetch);
    // Empties the cache, so the archive really has to come through the data download and not from
    // the install above.
    fs::remove_all(paths.cacheDir());
    EXPECT_EQ(test::readFile(throughData.download(pkg)), zip);
    for (const std::string name : {"missing.zip", "pipe.zip"}) {
        auto absent = pkg;
        absent.source.url = fileURL(name);
        const std::string path = (dir / "shipped packages" / name).string();
        const std::string reason = name == "missing.zip" ? "No such file or directory" : "not a regular file";
        // Both ways of downloading must give the same text for the same fault.
        for (const PackageManager& downloader : {manager({absent}), throughData}) {
            try {
                downloader.download(absent);
                ADD_FAILURE() << name;
            } catch (const PackageError& error) {
                EXPECT_EQ(error.description(), "download failed: " + path + ": " + reason);
            }
        }
    }
    EXPECT_THAT(tree(temporary), ElementsAre());
}

TEST_F(PackageManagerTest, AChangedCachedCopyIsDownloadedAgain) {
    const std::string zip = miniZip();
    serve("/example/mini/releases/download/v1/mini.zip", zip);
    const auto pkg = package(zip);
    const PackageManager packages = manager({pkg});
    const fs::path cached = packages.download(pkg);
    std::string damaged = zip;
    // Flips one bit and keeps the length, so a comparison of sizes would miss the change and the
    // digest has to catch it.
    damaged[10] ^= 1;
    test::writeFile(cached, damaged);

    std::vector<std::string> progress;
    // The same path comes back, and the progress shows a download and no mention of the cache.
    EXPECT_EQ(packages.download(pkg, [&](const std::string& text) { progress.push_back(text); }), cached);
    EXPECT_THAT(progress, ElementsAre("downloading " + server.url("/example/mini/releases/download/v1/mini.zip")));
    EXPECT_EQ(test::readFile(cached), zip);
}

TEST_F(PackageManagerTest, InstallsModelsAndSingleFilesUnderTheirNames) {
    const std::string gram(64, 'm');
    auto model = package(gram, DictionaryPackage::Kind::model);
    model.source = {.type = "url", .url = "https://example.org/zh.gram", .filename = "zh.gram"};
    model.size = 64;
    // Named differently from the model, to show that a model is installed under its source's file
    // name and not under that of the local file.
    const fs::path file = dir / "download.bin";
    test::writeFile(file, gram);
    const PackageManager packages = manager({});
    EXPECT_THAT(packages.install(model, file).files, ElementsAre(::testing::Key("zh.gram")));
    // The record keeps the address of the source even though the bytes came from a local file.
    EXPECT_EQ(packages.installed("mini")->sourceURL, "https://example.org/zh.gram");

    // One name has the wrong extension, the other the right one but a path in front; digest and
    // size are correct in both cases.
    for (const char* name : {"zh.bin", "../zh.gram"}) {
        auto wrong = model;
        wrong.source.filename = name;
        try {
            packages.install(wrong, file);
            ADD_FAILURE() << name;
        } catch (const PackageError& error) {
            EXPECT_EQ(error.description(), "could not extract archive: a model package must contain one named .gram file");
        }
    }

    // These bytes are no zip, so the file itself is installed, and for a dictionary under the
    // local file's name.
    auto dictionary = package(gram, DictionaryPackage::Kind::dictionary);
    // Another id gives it a manifest of its own; as "mini" it would count as a new version of the
    // model.
    dictionary.id = "words";
    EXPECT_THAT(packages.install(dictionary, file).files, ElementsAre(::testing::Key("download.bin")));
}

TEST_F(PackageManagerTest, HostileArchivesNeverWriteOutsideTheStagingFolder) {
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    const fs::path archive = dir / "hostile.zip";
    struct Case { std::vector<test::ZipEntry> entries; std::string message; };
    // Names that climb are refused by where they lead: pkg/a/../../../evil goes two folders down
    // and three up, which ends one above the root. An absolute name is refused as well. One such
    // entry condemns the archive, even after a good entry or a link.
    const std::vector<Case> cases{
        {{{"pkg/a.yaml", "a"}, {"../evil", "x"}}, "could not extract archive: unsafe path in archive: ../evil"},
        {{{"pkg/a/../../../evil", "x"}}, "could not extract archive: unsafe path in archive: pkg/a/../../../evil"},
        {{{(outside / "evil").string(), "x"}},
         "could not extract archive: unsafe path in archive: " + (outside / "evil").string()},
        {{{"link", "", outside.string()}, {"link/evil", "x"}, {"../evil", "x"}},
         "could not extract archive: unsafe path in archive: ../evil"},
    };
    for (const Case& c : cases) {
        test::writeZip(archive, c.entries);
        try {
            // The digest is taken from this very archive, so it verifies and the entry names are
            // what stops it.
            manager({}).install(package(test::readFile(archive)), archive);
            ADD_FAILURE() << c.message;
        } catch (const PackageError& error) {
            EXPECT_EQ(error.description(), c.message);
        }
        EXPECT_THAT(tree(outside), ElementsAre());
        EXPECT_THAT(tree(temporary), ElementsAre());
        // From the user folder, ../evil would land here.
        EXPECT_FALSE(fs::exists(dir / "evil"));
        // Not even the manager's own folder is made when unpacking fails.
        EXPECT_THAT(tree(paths.userDataDir), ElementsAre());
    }

    // A link alone is never unpacked, so nothing can be written through it.
    test::writeZip(archive, {{"link", "", outside.string()}, {"link/evil", "x"}, {"fine.yaml", "ok"}});
    // With the link left out, link/evil unpacks as an ordinary file in a real folder called link,
    // so it is listed and installed like the others.
    const InstalledPackage record = manager({}).install(package(test::readFile(archive)), archive);
    EXPECT_THAT(tree(outside), ElementsAre());
    EXPECT_THAT(record.files, ElementsAre(::testing::Key("fine.yaml"), ::testing::Key("link/evil")));
    EXPECT_FALSE(fs::is_symlink(paths.userDataDir / "link"));
}

TEST_F(PackageManagerTest, ArchivesWithTooManyEntriesAreRefused) {
    // One entry over the limit, all naming the same folder and holding no data: entries are
    // counted, not distinct files or bytes.
    std::vector<test::ZipEntry> entries(PackageManager::maxArchiveEntries + 1, test::ZipEntry{"d/"});
    const fs::path archive = dir / "many.zip";
    test::writeZip(archive, entries);
    try {
        PackageManager::unzip(archive, temporary);
        ADD_FAILURE() << "unpacked";
    } catch (const PackageError& error) {
        EXPECT_EQ(error.description(), "could not extract archive: archive holds more than 100000 entries");
    }
}

TEST_F(PackageManagerTest, AFailureWhileCopyingRollsBack) {
    const fs::path archive = dir / "five.zip";
    test::writeZip(archive, {{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}, {"d.txt", "D"}, {"e.txt", "E"}});
    // The user's file and the link lie among the five names, so whatever was copied before the
    // link is met has to be undone, including the replacement of b.txt.
    test::writeFile(paths.userDataDir / "b.txt", "mine");
    test::writeFile(dir / "target.txt", "elsewhere");
    fs::create_symlink(dir / "target.txt", paths.userDataDir / "c.txt");
    const auto before = tree(paths.userDataDir);

    try {
        manager({}).install(package(test::readFile(archive)), archive);
        ADD_FAILURE() << "installed over a link";
    } catch (const PackageError& error) {
        EXPECT_EQ(error.description(), "could not extract archive: refusing to overwrite symlink c.txt");
    }
    // Parent folders made on the way (the backup folder) stay; everything else is as it was.
    auto after = tree(paths.userDataDir);
    // Drops the manager's own folder from the list, since the parts of it made on the way may
    // stay.
    std::erase_if(after, [](const std::string& path) { return path.starts_with("tovi/"); });
    EXPECT_EQ(after, before);
    EXPECT_EQ(test::readFile(paths.userDataDir / "b.txt"), "mine");
    // The link was neither followed nor replaced.
    EXPECT_EQ(test::readFile(dir / "target.txt"), "elsewhere");
    // The manifest is not written for a failed install, so nothing claims to be installed.
    EXPECT_FALSE(fs::exists(paths.packagesDir()));
}

TEST_F(PackageManagerTest, RequiredPackagesComeInAndGoBackWithThePackage) {
    // "base" puts a.txt in place of the user's own; "mini" requires it and then meets a link it must not overwrite.
    const std::string baseZip = zipBytes(dir / "base.zip", {{"a.txt", "A"}, {"base.txt", "base"}});
    // The required package is fetched from the server, while "mini" itself is given as a local
    // archive.
    serve("/example/mini/releases/download/v1/base.zip", baseZip);
    auto base = package(baseZip);
    base.id = "base";
    base.source.asset = "base.zip";
    const fs::path archive = dir / "mini.zip";
    test::writeZip(archive, {{"b.txt", "B"}, {"c.txt", "C"}});
    auto mini = package(test::readFile(archive));
    mini.requires_ = {"base"};
    test::writeFile(paths.userDataDir / "a.txt", "mine");
    test::writeFile(dir / "target.txt", "elsewhere");
    fs::create_symlink(dir / "target.txt", paths.userDataDir / "c.txt");
    const auto before = tree(paths.userDataDir);

    const PackageManager packages = manager({mini, base});
    EXPECT_EQ(packages.missingRequirements(mini).size(), 1u);
    // By the time "mini" meets the link, "base" has already replaced a.txt. The failure must undo
    // both packages, not just the one that failed.
    EXPECT_THROW(packages.install(mini, archive), PackageError);
    auto after = tree(paths.userDataDir);
    std::erase_if(after, [](const std::string& path) { return path.starts_with("tovi/"); });
    EXPECT_EQ(after, before);
    // The displaced file is back in place from its backup.
    EXPECT_EQ(test::readFile(paths.userDataDir / "a.txt"), "mine");
    EXPECT_FALSE(packages.installed("base"));
    EXPECT_FALSE(packages.installed("mini"));

    // Without the link both come in; the required one stays while the other is installed.
    fs::remove(paths.userDataDir / "c.txt");
    std::vector<std::string> progress;
    // Records come back in the order of installation, requirements first.
    const auto records = packages.installWithRequirements(mini, archive, [&](const std::string& text) { progress.push_back(text); });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, "base");
    EXPECT_EQ(records[1].id, "mini");
    EXPECT_EQ(progress.front(), "installing base, which mini requires");
    EXPECT_EQ(test::readFile(paths.userDataDir / "base.txt"), "base");
    EXPECT_TRUE(packages.missingRequirements(mini).empty());
    try {
        packages.uninstall("base");
        ADD_FAILURE() << "removed a required package";
    } catch (const PackageError& error) {
        // The kind lets a caller tell this refusal from other errors without reading the text.
        EXPECT_EQ(error.kind(), PackageError::Kind::requiredBy);
        EXPECT_EQ(error.description(), "package 'base' is required by the installed package 'mini' (Mini); uninstall that first");
    }
    EXPECT_TRUE(packages.installed("base"));
    // Dependents go first: once "mini" is gone, nothing holds "base" any more.
    packages.uninstall("mini");
    packages.uninstall("base");
    EXPECT_FALSE(fs::exists(paths.userDataDir / "a.txt"));  // the user's own waits in the backup folder

    // A requirement the registry lacks stops the installation before anything is fetched.
    mini.requires_ = {"absent"};
    EXPECT_THROW(manager({mini}).install(mini, archive), PackageError);
    // b.txt went with the uninstall above, so its absence shows that this attempt copied nothing.
    EXPECT_FALSE(fs::exists(paths.userDataDir / "b.txt"));
}

// The registry the build ships: 注音 requires 仓颉五代 and 地球拼音.
TEST(PackageRequirements, TheShippedBopomofoBringsCangjieAndTerraPinyin) {
    test::TempDir dir;
    const TOVIPaths paths(dir / "user");
    fs::create_directories(paths.userDataDir);
    const PackageManager packages(paths, DictionaryRegistry::bundled());
    // Generic, because it is used on lists of packages as well as on lists of installed records.
    const auto ids = [](const auto& list) {
        std::vector<std::string> result;
        for (const auto& item : list) result.push_back(item.id);
        return result;
    };
    const DictionaryPackage bopomofo = packages.registry.package("bopomofo").value();
    EXPECT_THAT(ids(packages.missingRequirements(bopomofo)), ElementsAre("cangjie5", "terra_pinyin"));
    // Installed by itself beforehand, so it no longer counts as missing below.
    packages.install("cangjie5");
    EXPECT_THAT(ids(packages.missingRequirements(bopomofo)), ElementsAre("terra_pinyin"));
    // The result names what this call installed, so cangjie5 is not in it.
    EXPECT_THAT(ids(packages.installWithRequirements("bopomofo")), ElementsAre("terra_pinyin", "bopomofo"));
    EXPECT_TRUE(fs::exists(paths.userDataDir / "terra_pinyin.dict.yaml"));
    EXPECT_TRUE(fs::exists(paths.userDataDir / "bopomofo.schema.yaml"));
    // The rule looks at what is installed, not at how it got there: cangjie5 was installed
    // separately and is held all the same.
    for (const char* required : {"cangjie5", "terra_pinyin"}) {
        EXPECT_THROW(packages.uninstall(required), PackageError) << required;
        EXPECT_TRUE(packages.installed(required)) << required;
    }
}

TEST_F(PackageManagerTest, FindsTheContentRootAndTheInstallableFiles) {
    const fs::path staging = dir / "staging";
    const auto unpack = [&](const std::vector<test::ZipEntry>& entries) {
        // Clears the folder first, or files of the previous archive would affect the choice of the
        // root.
        fs::remove_all(staging);
        fs::create_directories(staging);
        test::writeZip(dir / "x.zip", entries);
        PackageManager::unzip(dir / "x.zip", staging);
        return PackageManager::installableFiles(PackageManager::contentRoot(staging));
    };
    // __MACOSX is disregarded, which leaves pkg as the single folder and therefore as the root.
    EXPECT_THAT(unpack({{"pkg/a.yaml", "a"}, {"__MACOSX/pkg/._a.yaml", "x"}}), ElementsAre("a.yaml"));
    // A single folder is not entered when its name carries meaning: lua, and cn_dicts below, must
    // stay part of the installed path.
    EXPECT_THAT(unpack({{"lua/a.lua", "a"}}), ElementsAre("lua/a.lua"));
    EXPECT_THAT(unpack({{"cn_dicts/a.dict.yaml", "a"}}), ElementsAre("cn_dicts/a.dict.yaml"));
    // With two folders neither is a wrapper, so both remain in the names.
    EXPECT_THAT(unpack({{"one/a.yaml", "a"}, {"two/b.yaml", "b"}}), ElementsAre("one/a.yaml", "two/b.yaml"));
    // Left out are the manager's own folder, user dictionaries and their exports, custom settings,
    // installation data, build results, version control, .DS_Store and links. A leading dot alone
    // excludes nothing, as sub/.hidden.yaml shows.
    EXPECT_THAT(unpack({{"tovi/x.yaml", "x"},
                        {"a.userdb/data", "x"},
                        {"default.custom.yaml", "x"},
                        {"b.userdb.txt", "x"},
                        {"installation.yaml", "x"},
                        {"build/x.bin", "x"},
                        {".git/config", "x"},
                        {"sub/.DS_Store", "x"},
                        {"link.yaml", "", "/etc/passwd"},
                        {"sub/.hidden.yaml", "h"},
                        {"sub/deeper/z.yaml", "z"}}),
                ElementsAre("sub/.hidden.yaml", "sub/deeper/z.yaml"));
}

TEST_F(PackageManagerTest, ManifestsAreListedByFileNameAndReadStrictly) {
    const PackageManager packages = manager({});
    InstalledPackage record;
    record.version = "v1";
    record.sha256 = std::string(64, '0');
    // A whole second, 08:00:00 UTC, so the time reads back equal.
    record.installedAt = std::chrono::sys_days(std::chrono::year(2025) / 3 / 1) + std::chrono::hours(8);
    // Written as b and then a, so the order of the result can't come from the order of writing.
    for (const char* id : {"b", "a"}) {
        record.id = id;
        test::writeFile(packages.manifestURL(id), PackageManager::encodeManifest(record));
    }
    test::writeFile(paths.packagesDir() / "notes.txt", "not a manifest");
    test::writeFile(paths.packagesDir() / "c.json", "{ broken");
    std::string fractional = PackageManager::encodeManifest(record);
    // Replaces the nine characters 08:00:00Z, giving 08:00:00.5Z; the time is the one thing
    // altered in an otherwise valid manifest.
    fractional.replace(fractional.find("08:00:00Z"), 9, "08:00:00.5Z");
    test::writeFile(paths.packagesDir() / "d.json", fractional);

    std::vector<std::string> ids;
    for (const auto& installed : packages.installedPackages()) ids.push_back(installed.id);
    EXPECT_THAT(ids, ElementsAre("a", "b"));
    EXPECT_EQ(packages.installed("a")->installedAt, record.installedAt);
    EXPECT_FALSE(packages.installed("d"));
    // An object without members is printed with an empty line between its braces.
    EXPECT_THAT(PackageManager::encodeManifest(record), ::testing::HasSubstr("\"files\" : {\n\n  },"));
}

TEST_F(PackageManagerTest, IdsAndManifestPathsThatLeaveTheirFolderAreRefused) {
    const PackageManager packages = manager({});
    // A readable manifest one level above the packages folder, exactly where the id ../x would
    // lead. If ids were simply joined to the path, it would be found and could be removed.
    test::writeFile(dir / "user" / "tovi" / "x.json", R"({"id":"x","version":"1","sha256":"s",
        "installedAt":"2025-03-01T08:15:00Z","files":{}})");
    for (const char* id : {"../x", "a/b", "..", std::string("x\0", 2).c_str()}) {
        EXPECT_FALSE(packages.installed(id)) << id;
        EXPECT_THROW(packages.uninstall(id), PackageError) << id;
    }
    try {
        packages.install("../x");
        ADD_FAILURE();
    } catch (const PackageError& error) {
        EXPECT_EQ(error.description(), "unknown package '../x'");
    }
    EXPECT_TRUE(fs::exists(dir / "user" / "tovi" / "x.json"));

    // A tampered manifest can't make removal delete files elsewhere.
    test::writeFile(dir / "secret.txt", "secret");
    fs::create_directories(paths.userDataDir / "linked");
    // Makes linked/out/secret.txt a name without any dot-dot that still leads out of the user
    // folder.
    fs::create_symlink(dir.path(), paths.userDataDir / "linked" / "out");
    // The true digest of the file, so comparing digests would allow the deletion and the check of
    // the path has to prevent it.
    const std::string digest = PackageManager::sha256OfData("secret");
    // Three ways out of the folder: a parent segment, an absolute path and a link on the way.
    InstalledPackage record{.id = "evil", .version = "1", .sha256 = "s", .installedAt = {},
                            .files = {{"../secret.txt", digest}, {(dir / "secret.txt").string(), digest},
                                      {"linked/out/secret.txt", digest}}};
    test::writeFile(packages.manifestURL("evil"), PackageManager::encodeManifest(record));
    const auto removal = packages.uninstall("evil");
    EXPECT_TRUE(removal.removed.empty());
    // Such entries are reported as kept, and the removal completes without an error.
    EXPECT_EQ(removal.kept.size(), 3u);
    EXPECT_EQ(test::readFile(dir / "secret.txt"), "secret");
}

TEST(PackageDigest, StreamsFilesInChunks) {
    test::TempDir dir;
    test::writeFile(dir / "empty", "");
    // The digest of no input at all, which a reader that expects at least one block would miss.
    EXPECT_EQ(PackageManager::sha256OfFile(dir / "empty"),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(PackageManager::sha256OfData("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // One size is exactly 1048576 bytes and the other a byte more, so a reader that mishandles a
    // full last block or a one-byte remainder gives a different digest from the one taken in
    // memory.
    for (const size_t size : {size_t{1} << 20, (size_t{1} << 20) + 1}) {
        std::string bytes(size, '\0');
        // Neighbouring bytes differ by 7 and wrap at 256, so the content is not uniform.
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
        test::writeFile(dir / "big", bytes);
        EXPECT_EQ(PackageManager::sha256OfFile(dir / "big"), PackageManager::sha256OfData(bytes));
    }
    // Errors of reading surface as filesystem_error, not as PackageError, and a folder is treated
    // like a missing file.
    EXPECT_THROW(PackageManager::sha256OfFile(dir / "missing"), fs::filesystem_error);
    EXPECT_THROW(PackageManager::sha256OfFile(dir.path()), fs::filesystem_error);
}
