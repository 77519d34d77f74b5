#include "platform/shared_library.h"

#include "platform/platform_error.h"

#include <dlfcn.h>

namespace platform {

SharedLibrary::SharedLibrary(const char* file_name) : file_name_(file_name) {
    handle_ = dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        throw PlatformError(0, file_name_ + " could not be loaded: " + (reason ? reason : "no reason given"));
    }
}

void* SharedLibrary::symbol(const char* name) const {
    // Looked up in the library and in the libraries it depends on.
    void* address = dlsym(handle_, name);
    if (address == nullptr)
        throw PlatformError(0, file_name_ + " has no " + name);
    return address;
}

} // namespace platform
