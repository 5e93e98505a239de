/*
 * Finds the newest release, downloads its installer and judges the package's signature. check
 * fetches the channel's manifest and the signature beside it, parses the manifest once the Ed25519
 * signature holds, and records the outcome in the stored AppUpdateState. download streams the
 * installer through a PartFile, which hashes while it writes, and renames the result into place
 * after comparing it with the manifest's digest, if there is one. verifySignature is a separate
 * step that download doesn't call, so the caller has to run it on the returned path.
 */
#include "TOVICore/Maintenance/AppUpdateChecker.h"

#include "TOVICore/Maintenance/AppUpdateState.h"
#include "TOVICore/Support/CodeSigning.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/OperatingSystem.h"
#include "TOVICore/Support/SHA256.h"
#include "TOVICore/Support/SharedLibrary.h"
#include "TOVICore/Support/ServiceRoots.h"
#include "TOVICore/Support/Unicode.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <sstream>
#include <unistd.h>

namespace tovi {

namespace fs = std::filesystem;

namespace {

constexpr size_t keyLength = 32;

Error noUpdateServer() { return Error("未设置更新服务器地址（TOVI_UPDATE_URL）"); }

// Reads errno itself, so nothing that may change errno can run between the failed call and this
// one.
[[noreturn]] void throwErrno(const char* what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

bool isBase64Character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Standard base64 with "=" padding and nothing else: no white space, no
// missing padding, no character outside the alphabet.
std::optional<std::string> strictBase64Decoded(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    // At most two "=" are set aside before the alphabet check, so a third one, or one in the
    // middle, fails it.
    const size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    if (!std::all_of(text.begin(), text.end() - static_cast<std::ptrdiff_t>(padding), isBase64Character))
        return std::nullopt;
    std::string bytes(text.size() / 4 * 3, '\0');
    const int length = TOVI_LIBRARY_FUNCTION(crypto, EVP_DecodeBlock)(
        reinterpret_cast<unsigned char*>(bytes.data()), reinterpret_cast<const unsigned char*>(text.data()),
        static_cast<int>(text.size()));
    // EVP_DecodeBlock makes 3 bytes of every 4 characters and counts padding as zero bytes, which
    // the resize cuts off: 44 characters ending in one "=" give 33 bytes, then 32.
    if (length < 0 || static_cast<size_t>(length) != bytes.size()) return std::nullopt;
    bytes.resize(bytes.size() - padding);
    return bytes;
}

bool verifiesEd25519(std::string_view message, std::string_view signature, std::string_view key) {
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        TOVI_LIBRARY_FUNCTION(crypto, EVP_PKEY_new_raw_public_key)(
            EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.data()), key.size()),
        TOVI_LIBRARY_FUNCTION(crypto, EVP_PKEY_free));
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(
        TOVI_LIBRARY_FUNCTION(crypto, EVP_MD_CTX_new)(), TOVI_LIBRARY_FUNCTION(crypto, EVP_MD_CTX_free));
    if (!publicKey || !context) return false;
    // Ed25519 does its own hashing, so no digest is named, and the message is verified in one
    // call. Success is exactly 1, since OpenSSL reports failures as 0 or a negative number.
    if (TOVI_LIBRARY_FUNCTION(crypto, EVP_DigestVerifyInit)(context.get(), nullptr, nullptr, nullptr,
                                                            publicKey.get()) != 1)
        return false;
    return TOVI_LIBRARY_FUNCTION(crypto, EVP_DigestVerify)(
               context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
               reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

// The manifest's address with ".sig" appended to its path.
Url signatureURL(const Url& manifest) {
    std::string text = manifest.absoluteString();
    // The suffix goes before a query or fragment: "latest.json?x=1" becomes "latest.json.sig?x=1".
    const auto end = text.find_first_of("?#");
    text.insert(end == std::string::npos ? text.size() : end, ".sig");
    return *Url::parse(text);
}

bool hasDigest(const fs::path& file, const std::string& expected) {
    try {
        return AppUpdateChecker::sha256(file) == expected;
    } catch (const std::exception&) {
        // An unreadable file counts as not matching, so download fetches it again instead of
        // failing.
        return false;
    }
}

// The part file of a download: the body is gathered into chunks of the transfer
// unit, each hashed, written and reported as it completes.
class PartFile {
public:
    PartFile(fs::path path, std::optional<int64_t> total, std::function<void(double)> progress)
        : path_(std::move(path)), total_(total), progress_(std::move(progress)) {
        // A leftover part file goes first. If it can't be removed, open truncates it or reports
        // the error.
        std::error_code ignored;
        fs::remove(path_, ignored);
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) throwErrno("open", path_);
        buffer_.reserve(AppUpdateChecker::transferUnit);
    }
    // A file still open when the download ends was not finished: it goes.
    ~PartFile() {
        // finish sets fd_ to -1, so a finished file stays. When the stream or a write throws, the
        // descriptor is still open and the partial file is removed.
        if (fd_ >= 0) discard();
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    void append(std::string_view bytes) {
        while (!bytes.empty()) {
            // Fills the buffer up to one unit and keeps the remainder for the next call. With a
            // unit of 4 bytes, pieces of 3 and 6 bytes would be written as 4 and 4, leaving 1 for
            // finish.
            const size_t take = std::min(AppUpdateChecker::transferUnit - buffer_.size(), bytes.size());
            buffer_.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (buffer_.size() < AppUpdateChecker::transferUnit) continue;
            writeBuffer();
            // Comes after the write, so it counts bytes already in the file. The test for at least
            // 1 also avoids a division by zero.
            if (progress_ && total_ && *total_ >= 1) progress_(static_cast<double>(received_) / static_cast<double>(*total_));
        }
    }

    // Writes the rest, closes the file and returns its digest; the file stays.
    std::string finish() {
        // The last chunk may be short or empty. It gets no progress report; download reports 1.0
        // after the rename.
        writeBuffer();
        // The descriptor is given up before the result is known, so a failed close isn't repeated
        // by discard or the destructor. discard may change errno, hence the saved copy.
        if (::close(std::exchange(fd_, -1)) != 0) {
            const int error = errno;
            discard();
            errno = error;
            throwErrno("close", path_);
        }
        return digest_.hexDigest();
    }

    // Closes and removes the file, ignoring errors.
    void discard() {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
        std::error_code ignored;
        fs::remove(path_, ignored);
    }

private:
    void writeBuffer() {
        digest_.update(buffer_);
        for (size_t written = 0; written < buffer_.size();) {
            // write may take fewer bytes than asked, so the loop goes on from the offset reached;
            // an interrupted call is repeated.
            const ssize_t count = ::write(fd_, buffer_.data() + written, buffer_.size() - written);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) throwErrno("write", path_);
            written += static_cast<size_t>(count);
        }
        received_ += buffer_.size();
        buffer_.clear();
    }

    fs::path path_;
    std::optional<int64_t> total_;
    std::function<void(double)> progress_;
    int fd_ = -1;
    SHA256 digest_;
    std::string buffer_;
    uint64_t received_ = 0;
};

// The first line holding "Status:", without its surrounding blanks and tabs.
std::string statusDetail(const std::string& output) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Status:") == std::string::npos) continue;
        const auto first = line.find_first_not_of(" \t");
        const auto last = line.find_last_not_of(" \t");
        return line.substr(first, last - first + 1);
    }
    return "没有签名";
}

} // namespace

// Without a given address, check picks the channel from the stored setting each time, and
// manifestURL_ holds the stable one for fetchLatest. A moved-from optional stays engaged, so the
// last test still tells whether an address was passed.
AppUpdateChecker::AppUpdateChecker(std::optional<Url> manifestURL, Fetch fetch, Stream stream)
    : fetch(std::move(fetch)), stream(std::move(stream)),
      manifestURL_(manifestURL ? std::move(manifestURL) : AppUpdateChecker::manifestURL(false)),
      verificationKey_(manifestPublicKey()), usesStoredChannel_(!manifestURL) {}

std::optional<Url> AppUpdateChecker::downloadBase() {
    const auto root = ServiceRoots::updateServer();
    return root ? Url::parse(*root) : std::nullopt;
}

std::string AppUpdateChecker::manifestPublicKey() {
    const char* value = std::getenv("TOVI_UPDATE_PUBLIC_KEY");
    // A variable that is set but empty counts as unset.
    return value && *value ? value : TOVI_BUILD_UPDATE_PUBLIC_KEY;
}

const std::string& AppUpdateChecker::teamID() {
    static const std::string identifier = TOVI_BUILD_TEAM_ID;
    return identifier;
}

std::optional<Url> AppUpdateChecker::manifestURL(bool receiveBeta) {
    const auto root = ServiceRoots::updateServer();
    if (!root) return std::nullopt;
    return Url::parse(*root + "/" + product + (receiveBeta ? "/latest-beta.json" : "/latest.json"));
}

std::string AppUpdateChecker::request(const Url& url) const {
    HTTPRequest request(url);
    request.timeout = std::chrono::seconds(20);
    request.headers = {{"Accept", "*/*"}};
    HTTPDataResult result = refusingInsecureRedirects([&] { return fetch(request); }, AppUpdateError::insecureRedirect);
    if (result.response.status != 200) throw AppUpdateError::badResponse(result.response.status);
    return std::move(result.body);
}

AppRelease AppUpdateChecker::fetchLatest() const {
    if (!manifestURL_) throw noUpdateServer();
    return fetchLatest(*manifestURL_);
}

AppRelease AppUpdateChecker::fetchLatest(const Url& url) const {
    // Kept as the bytes received, because the signature covers exactly these; parsing and writing
    // them out again could change spacing and make it fail.
    const std::string manifest = request(url);
    const std::string signatureFile = request(signatureURL(url));

    const auto key = strictBase64Decoded(verificationKey_);
    if (!key || key->size() != keyLength) throw AppUpdateError::untrustedManifest();
    if (!isValidUTF8(signatureFile)) throw AppUpdateError::untrustedManifest();
    // Trimming lets a line break at the end of the signature file pass the strict decoder, which
    // accepts no white space.
    const auto signature = strictBase64Decoded(trimmingWhitespace(signatureFile));
    if (!signature || !verifiesEd25519(manifest, *signature, *key)) throw AppUpdateError::untrustedManifest();

    return AppRelease::fromJSON(nlohmann::json::parse(manifest));
}

std::optional<AppRelease> AppUpdateChecker::check(const TOVIPaths& paths, const AppVersion& current, Date now) const {
    const bool receiveBeta = AppUpdateState::load(paths).receiveBeta;
    const auto url = usesStoredChannel_ ? manifestURL(receiveBeta) : manifestURL_;
    if (!url) throw noUpdateServer();
    const AppRelease release = fetchLatest(*url);

    // Loaded again because the settings may have changed during the requests, and saving the
    // earlier copy would undo that. If the channel was switched meanwhile, the answer belongs to
    // the old one and nothing is stored, not even the time of the check.
    AppUpdateState state = AppUpdateState::load(paths);
    if (state.receiveBeta != receiveBeta) return std::nullopt;
    state.lastCheck = now;
    const bool offered = state.accepts(release) && current < release.appVersion() &&
                         release.supportsThisSystem(OperatingSystem::version());
    // A release that isn't offered also clears one stored earlier, for instance after the current
    // version has caught up with it.
    state.available = offered ? std::optional(release) : std::nullopt;
    state.save(paths);
    return state.pending(current);
}

fs::path AppUpdateChecker::download(const AppRelease& release, const TOVIPaths& paths,
                                    std::function<void(double)> progress) const {
    const auto file = release.installer();
    // The name is checked here too, since an AppRelease can be filled without fromJSON and the
    // name becomes a path in the folder.
    if (!file || !isPlainFileName(file->name)) throw AppUpdateError::noInstaller();
    const fs::path folder = downloadFolder(paths);
    fs::create_directories(folder);
    const fs::path destination = folder / file->name;
    const auto expected = file->sha256 ? std::optional(lowercasedASCII(*file->sha256)) : std::nullopt;
    // A file from an earlier download is reused without a request or a progress report, provided
    // the manifest has a digest and it matches. Without a digest the file is fetched anew.
    if (expected && itemExists(destination) && hasDigest(destination, *expected)) return destination;

    const auto base = downloadBase();
    if (!base) throw noUpdateServer();
    const fs::path partPath = folder / (file->name + ".part");
    std::unique_ptr<PartFile> part;
    const auto begin = [&](const HTTPResponse& response) {
        part = std::make_unique<PartFile>(partPath, file->size ? file->size : response.expectedContentLength(),
                                          progress);
    };
    const HTTPResponse response = refusingInsecureRedirects([&] {
        return stream(
            HTTPRequest(release.url(*file, *base)),
            [&](const HTTPResponse& head) {
                // Another status creates no part file; the check after the transfer then throws.
                if (head.status != 200) return false;
                begin(head);
                return true;
            },
            [&](std::string_view bytes) {
                part->append(bytes);
                return true;
            });
    }, AppUpdateError::insecureRedirect);
    if (response.status != 200) throw AppUpdateError::badResponse(response.status);
    // If the head callback hasn't run, this creates an empty part file, so that the steps below
    // still have one to finish.
    if (!part) begin(response);

    const std::string digest = part->finish();
    // Compared before the rename, so a mismatching file doesn't get the final name. finish has
    // closed it and the destructor would leave it, so it is discarded explicitly.
    if (expected && digest != *expected) {
        part->discard();
        throw AppUpdateError::checksumMismatch();
    }
    std::error_code ignored;
    fs::remove(destination, ignored);
    // Both paths lie in one folder, so the rename needn't cross file systems. It throws on
    // failure, before 1.0 is reported.
    fs::rename(partPath, destination);
    if (progress) progress(1.0);
    return destination;
}

std::string AppUpdateChecker::sha256(const fs::path& file) { return SHA256::ofFile(file); }

void AppUpdateChecker::verifySignature(const fs::path& package) {
    const auto report = CodeSigning::checkPackage(package);
    // The exit status and the text must both agree; with no report at all, the error carries the
    // fallback of statusDetail.
    if (report && report->exitStatus == 0 && isTrusted(report->output)) return;
    throw AppUpdateError::untrustedPackage(statusDetail(report ? report->output : ""));
}

bool AppUpdateChecker::isTrusted(const std::string& pkgutilOutput) {
    const auto holds = [&](const std::string& fragment) { return pkgutilOutput.find(fragment) != std::string::npos; };
    // With an empty team ID the last fragment would be just "()", so that case is refused first.
    // The parentheses make the whole ID match: "(ABC)" isn't found in "(XABC)".
    return !teamID().empty() && holds("signed by a developer certificate issued by Apple for distribution") &&
           holds("Developer ID Installer:") && holds("(" + teamID() + ")");
}

} // namespace tovi
