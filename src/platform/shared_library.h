#pragma once

#include <string>

// Libraries a feature opens when it is first used rather than at every start (not on Windows,
// where they are part of the program).
namespace platform {

// A library opened by its file name, with the functions of a table of pointers looked up in it.
// The library stays loaded for the rest of the run.
class SharedLibrary {
public:
    // Throws PlatformError with the loader's reason when the library cannot be opened.
    explicit SharedLibrary(const char* file_name);

    // Sets `function` to the named function of the library; throws PlatformError when it has none.
    template <typename Function> void look_up(Function& function, const char* name) const {
        function = reinterpret_cast<Function>(symbol(name));
    }

private:
    void* symbol(const char* name) const;

    std::string file_name_;
    void* handle_ = nullptr;
};

} // namespace platform
