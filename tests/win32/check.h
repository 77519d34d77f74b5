#pragma once

// A small check-and-report helper for the Windows test programs (no test framework is available
// for the cross build). Each CHECK prints its failure with file and line; the program's exit code
// is the number of failed checks, capped, so CTest sees any failure.
#include <cstdio>
#include <string>

namespace check {

inline int& failures() {
    static int count = 0;
    return count;
}

inline void fail(const char* file, int line, const std::string& what) {
    std::printf("FAIL %s:%d: %s\n", file, line, what.c_str());
    std::fflush(stdout);
    ++failures();
}

inline std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}
inline std::string quoted(const char* text) {
    return quoted(std::string(text));
}
template <typename T> std::string quoted(const T& value) {
    return std::to_string(value);
}

// Runs one named case and reports it.
template <typename Body> void run(const char* name, Body body) {
    const int before = failures();
    std::printf("RUN  %s\n", name);
    std::fflush(stdout);
    body();
    std::printf("%s %s\n", failures() == before ? "PASS" : "FAIL", name);
    std::fflush(stdout);
}

inline int finish() {
    std::printf(failures() == 0 ? "All checks passed\n" : "%d check(s) failed\n", failures());
    std::fflush(stdout);
    return failures() > 100 ? 100 : failures();
}

} // namespace check

#define CHECK(condition)                                                                                               \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::check::fail(__FILE__, __LINE__, #condition);                                                             \
    } while (0)

#define CHECK_EQ(actual, expected)                                                                                     \
    do {                                                                                                               \
        const auto& check_actual_ = (actual);                                                                          \
        const auto& check_expected_ = (expected);                                                                      \
        if (!(check_actual_ == check_expected_))                                                                       \
            ::check::fail(__FILE__, __LINE__,                                                                          \
                          std::string(#actual " == " #expected ": got ") + ::check::quoted(check_actual_) +            \
                              ", expected " + ::check::quoted(check_expected_));                                       \
    } while (0)
