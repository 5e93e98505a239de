/*
 * Encodes bytes through OpenSSL's block encoder.
 */
#include "TOVICore/Support/Base64.h"

#include "TOVICore/Support/SharedLibrary.h"

#include <openssl/evp.h>

namespace tovi {

std::string base64Encoded(std::string_view bytes) {
    // Four characters per started group of three, plus the encoder's closing NUL: 5 bytes need 8 +
    // 1, and the resize drops the NUL.
    std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = TOVI_LIBRARY_FUNCTION(crypto, EVP_EncodeBlock)(
        reinterpret_cast<unsigned char*>(encoded.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
        static_cast<int>(bytes.size()));
    encoded.resize(static_cast<size_t>(length));
    return encoded;
}

} // namespace tovi
