#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace tovi {

// A SHA-256 digest fed chunk by chunk; digests are lower-case hexadecimal text.
class SHA256 {
public:
    SHA256();
    ~SHA256();
    SHA256(SHA256&&) noexcept;
    SHA256& operator=(SHA256&&) noexcept;

    void update(std::string_view bytes);
    // The digest of everything fed so far; the value is spent afterwards.
    std::string hexDigest();

    static std::string ofData(std::string_view bytes);
    // Reads the file in 1 MiB chunks. Throws std::filesystem::filesystem_error.
    static std::string ofFile(const std::filesystem::path& file);

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> context_;
};

} // namespace tovi
