/*
 * Gives update tests a signing key and a server to download from. SigningKey makes a new Ed25519
 * pair for each object and hands out the public key and signatures as base64 text. UpdateServer
 * answers from a map of paths to bodies that a test may change while the server runs, because the
 * request handler and the callers take the same mutex.
 */
#pragma once

#include "TOVICore/tests/LoopbackServer.h"

#include <openssl/evp.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovi::test {

inline std::string base64(std::string_view bytes) {
    // Every started group of 3 bytes becomes 4 characters, and EVP_EncodeBlock adds a NUL, hence
    // the extra byte: 32 bytes need 44 + 1. The resize below drops the NUL.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(length));
    return text;
}

// An Ed25519 key pair made for the test, standing in for the maker's.
class SigningKey {
public:
    SigningKey() {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                           &EVP_PKEY_CTX_free);
        EVP_PKEY* key = nullptr;
        // The checks run left to right, so a null context is never passed on. On success the
        // caller owns the key, which key_ takes over.
        if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &key) != 1)
            throw std::runtime_error("no Ed25519 key");
        key_.reset(key);
    }

    std::string publicKeyBase64() const {
        std::string raw(32, '\0');
        size_t length = raw.size();
        EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &length);
        return base64(raw);
    }

    std::string signatureBase64(std::string_view message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        std::string signature(64, '\0');
        size_t length = signature.size();
        // No digest is named because Ed25519 does its own hashing; the message is signed in one
        // call.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
        return base64(signature);
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, &EVP_PKEY_free};
};

// The update server on loopback: files by path, every request counted.
class UpdateServer {
public:
    UpdateServer() {
        server_.server.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            // Counted before the lookup, so requests answered with 404 count too.
            ++hits_;
            const auto found = files_.find(request.path);
            if (found == files_.end()) {
                response.status = 404;
                return;
            }
            // The path alone picks the transfer: names ending in "chunked.pkg" are sent without an
            // announced length.
            if (!request.path.ends_with("chunked.pkg")) {
                response.set_content(found->second, "application/octet-stream");
                return;
            }
            // The provider runs after this handler has returned and released the lock, so it needs
            // its own copy; put or remove could change the map entry meanwhile.
            const std::string body = found->second;
            response.set_chunked_content_provider("application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
                // A body of 2500 bytes goes out as 1000, 1000 and 500, and the call at offset 2500
                // ends the stream.
                if (offset < body.size()) sink.write(body.data() + offset, std::min<size_t>(1000, body.size() - offset));
                else sink.done();
                return true;
            });
        });
        server_.start();
    }

    void put(const std::string& path, const std::string& body) {
        std::lock_guard lock(mutex_);
        files_[path] = body;
    }
    void remove(const std::string& path) {
        std::lock_guard lock(mutex_);
        files_.erase(path);
    }
    int hits() {
        std::lock_guard lock(mutex_);
        return hits_;
    }
    std::string root() const { return server_.url(""); }

private:
    test::LoopbackServer server_;
    std::mutex mutex_;
    std::map<std::string, std::string> files_;
    int hits_ = 0;
};

} // namespace tovi::test
