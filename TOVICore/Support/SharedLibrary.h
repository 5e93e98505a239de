#pragma once

#include "TOVICore/Support/Error.h"

#include <string>

namespace tovi {

// A shared library opened when it is first needed rather than at start-up.
// The libraries that only some commands use (HTTP, archives, the session bus
// and the journal, property lists, the desktop's keyring and settings, hashing
// and signatures, the input engine, the IBus client) are reached this way, so a command or a
// window that needs none of them starts without loading them and the dozens
// of libraries they bring along. Call their functions through
// TOVI_LIBRARY_FUNCTION, never directly: a direct call links the library in
// again.
class SharedLibrary {
public:
    class LoadError : public Error {
    public:
        using Error::Error;
    };

    // The libraries opened on first use; each is opened once, on any thread.
    static const SharedLibrary& curl();
    static const SharedLibrary& archive();
    static const SharedLibrary& systemd();
    static const SharedLibrary& plist();
    static const SharedLibrary& secret();
    static const SharedLibrary& gio();
    static const SharedLibrary& crypto();
    static const SharedLibrary& rime();
    static const SharedLibrary& ibus();

    // The address of the named function; throws LoadError when the library
    // can't be opened or lacks the function.
    void* symbol(const char* name) const;

    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

private:
    explicit SharedLibrary(const char* fileName);

    std::string fileName_;
    void* handle_;
    std::string openError_;
};

} // namespace tovi

// A function of a library opened on first use, typed by its declaration in the
// library's header: TOVI_LIBRARY_FUNCTION(curl, curl_easy_init)(). Each place
// looks its function up once; a lookup that throws is tried again next time.
#define TOVI_LIBRARY_FUNCTION(library, function)                                                         \
    ([] {                                                                                                \
        static const auto address =                                                                      \
            reinterpret_cast<decltype(&::function)>(::tovi::SharedLibrary::library().symbol(#function)); \
        return address;                                                                                  \
    }())
