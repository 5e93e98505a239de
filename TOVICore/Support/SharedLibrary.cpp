#include "TOVICore/Support/SharedLibrary.h"

#include <dlfcn.h>

namespace tovi {

// The sonames come from the build, which reads them from the libraries the
// headers belong to.
const SharedLibrary& SharedLibrary::curl() {
    static const SharedLibrary library(TOVI_SONAME_CURL);
    return library;
}

const SharedLibrary& SharedLibrary::archive() {
    static const SharedLibrary library(TOVI_SONAME_ARCHIVE);
    return library;
}

const SharedLibrary& SharedLibrary::systemd() {
    static const SharedLibrary library(TOVI_SONAME_SYSTEMD);
    return library;
}

const SharedLibrary& SharedLibrary::plist() {
    static const SharedLibrary library(TOVI_SONAME_PLIST);
    return library;
}

const SharedLibrary& SharedLibrary::secret() {
    static const SharedLibrary library(TOVI_SONAME_SECRET);
    return library;
}

const SharedLibrary& SharedLibrary::gio() {
    static const SharedLibrary library(TOVI_SONAME_GIO);
    return library;
}

const SharedLibrary& SharedLibrary::crypto() {
    static const SharedLibrary library(TOVI_SONAME_CRYPTO);
    return library;
}

const SharedLibrary& SharedLibrary::rime() {
    static const SharedLibrary library(TOVI_SONAME_RIME);
    return library;
}

const SharedLibrary& SharedLibrary::ibus() {
    static const SharedLibrary library(TOVI_SONAME_IBUS);
    return library;
}

// Bound lazily, like the libraries a program is linked with: a command pays
// only for the functions it calls.
SharedLibrary::SharedLibrary(const char* fileName)
    : fileName_(fileName), handle_(::dlopen(fileName, RTLD_LAZY | RTLD_LOCAL)) {
    if (!handle_) {
        const char* error = ::dlerror();
        openError_ = error ? error : "dlopen failed";
    }
}

void* SharedLibrary::symbol(const char* name) const {
    if (!handle_) throw LoadError("无法加载 " + fileName_ + "：" + openError_);
    ::dlerror();
    void* address = ::dlsym(handle_, name);
    if (!address) throw LoadError(fileName_ + " 中没有 " + name);
    return address;
}

} // namespace tovi
