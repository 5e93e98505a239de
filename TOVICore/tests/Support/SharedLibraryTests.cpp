/*
 * Looks up one known function in each listed library, which shows that the library loads and is
 * the expected one, then checks the error for a function that doesn't exist.
 */
#include "TOVICore/Support/SharedLibrary.h"

#include <gtest/gtest.h>

namespace tovi {
namespace {

TEST(SharedLibrary, OpensEveryLibraryTheBuildNamedAndNamesAMissingFunction) {
    const struct {
        const SharedLibrary& library;
        const char* function;
    } cases[] = {
        {SharedLibrary::curl(), "curl_version"},
        {SharedLibrary::archive(), "archive_version_string"},
        {SharedLibrary::systemd(), "sd_bus_open_user"},
        {SharedLibrary::plist(), "plist_new_dict"},
        {SharedLibrary::secret(), "secret_password_lookup_binary_sync"},
        {SharedLibrary::gio(), "g_settings_new"},
        {SharedLibrary::crypto(), "EVP_sha256"},
        {SharedLibrary::rime(), "rime_get_api"},
        {SharedLibrary::ibus(), "ibus_bus_new"},
    };
    for (const auto& c : cases) EXPECT_NE(c.library.symbol(c.function), nullptr) << c.function;

    try {
        SharedLibrary::curl().symbol("no_such_function");
        FAIL() << "a missing function was found";
    } catch (const SharedLibrary::LoadError& error) {
        // Only the seven characters of "libcurl" are compared, because the rest of a library's
        // file name can differ between systems. The Chinese ending says that the function isn't in
        // it.
        EXPECT_EQ(error.description().substr(0, 7), "libcurl") << error.description();
        EXPECT_TRUE(error.description().ends_with(" 中没有 no_such_function")) << error.description();
    }
}

} // namespace
} // namespace tovi
