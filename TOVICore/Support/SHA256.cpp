/*
 * Computes SHA-256 through OpenSSL's EVP functions, each looked up in the crypto library when
 * first called. The constructor prepares a context, update feeds it, and hexDigest finalises it
 * and spells the bytes as text. Both static helpers run that same sequence on a local object,
 * ofFile with a fixed buffer so memory use doesn't grow with the file.
 */
#include "TOVICore/Support/SHA256.h"

#include "TOVICore/Support/SharedLibrary.h"

#include <cerrno>
#include <fcntl.h>
#include <openssl/evp.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace tovi {

namespace fs = std::filesystem;

void SHA256::Free::operator()(evp_md_ctx_st* context) const { TOVI_LIBRARY_FUNCTION(crypto, EVP_MD_CTX_free)(context); }

SHA256::SHA256() : context_(TOVI_LIBRARY_FUNCTION(crypto, EVP_MD_CTX_new)()) {
    const auto sha256 = TOVI_LIBRARY_FUNCTION(crypto, EVP_sha256);
    // The null test comes first, so a failed allocation never reaches the init call; both failures
    // end in the same exception.
    if (!context_ || TOVI_LIBRARY_FUNCTION(crypto, EVP_DigestInit_ex)(context_.get(), sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

SHA256::~SHA256() = default;
SHA256::SHA256(SHA256&&) noexcept = default;
SHA256& SHA256::operator=(SHA256&&) noexcept = default;

void SHA256::update(std::string_view bytes) {
    TOVI_LIBRARY_FUNCTION(crypto, EVP_DigestUpdate)(context_.get(), bytes.data(), bytes.size());
}

std::string SHA256::hexDigest() {
    static constexpr char digits[] = "0123456789abcdef";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    TOVI_LIBRARY_FUNCTION(crypto, EVP_DigestFinal_ex)(context_.get(), digest, &length);
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        // High nibble first, then the low one: byte 0xa7 gives 'a' (0xa7 >> 4 = 10), then '7'.
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 0x0f];
    }
    return text;
}

std::string SHA256::ofData(std::string_view bytes) {
    SHA256 digest;
    digest.update(bytes);
    return digest.hexDigest();
}

std::string SHA256::ofFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw fs::filesystem_error("open", file, std::error_code(errno, std::generic_category()));
    SHA256 digest;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        // A signal can interrupt read before any data arrives; nothing was consumed, so the same
        // read is simply repeated.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            // Keep errno before close, which may overwrite it.
            const std::error_code error(errno, std::generic_category());
            ::close(fd);
            throw fs::filesystem_error("read", file, error);
        }
        // Zero means end of file; an empty file gets here without any update and yields the digest
        // of empty input.
        if (count == 0) break;
        digest.update(std::string_view(buffer.data(), static_cast<size_t>(count)));
    }
    ::close(fd);
    return digest.hexDigest();
}

} // namespace tovi
