// Giving a finished file its final name: the move happens, an existing final name is never
// replaced, and a missing file gives the system's reason.
#include "platform/files.h"
#include "platform/platform_error.h"
#include "test_support.h"

#include <windows.h>

#include <fstream>
#include <sstream>

namespace {

void write(const std::wstring& path, const std::string& content) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out << content;
}

std::string read(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

int wmain() {
    check::run("the file takes the free final name", [] {
        test::TempDir folder(L"files");
        const std::wstring written = folder.file(L"fernet.key.new-1");
        const std::wstring final_path = folder.file(L"fernet.key");
        write(written, "new key");
        try {
            CHECK(platform::publish_new_file(test::utf8(written), test::utf8(final_path)));
        } catch (const platform::PlatformError& error) {
            check::fail(__FILE__, __LINE__, std::string("publish failed: ") + error.what());
        }
        CHECK_EQ(read(final_path), std::string("new key"));
        CHECK(!exists(written));
    });
    check::run("an existing final name is never replaced", [] {
        test::TempDir folder(L"files");
        const std::wstring written = folder.file(L"fernet.key.new-2");
        const std::wstring final_path = folder.file(L"fernet.key");
        write(final_path, "other instance's key");
        write(written, "new key");
        try {
            CHECK(!platform::publish_new_file(test::utf8(written), test::utf8(final_path)));
        } catch (const platform::PlatformError& error) {
            check::fail(__FILE__, __LINE__, std::string("publish failed: ") + error.what());
        }
        CHECK_EQ(read(final_path), std::string("other instance's key"));
        CHECK_EQ(read(written), std::string("new key"));
    });
    check::run("a missing file gives the system's reason", [] {
        test::TempDir folder(L"files");
        bool thrown = false;
        try {
            platform::publish_new_file(test::utf8(folder.file(L"missing")), test::utf8(folder.file(L"fernet.key")));
        } catch (const platform::PlatformError& error) {
            thrown = true;
            CHECK_EQ(DWORD(error.code()), DWORD(ERROR_FILE_NOT_FOUND));
        }
        CHECK(thrown);
        CHECK(!exists(folder.file(L"fernet.key")));
    });
    return check::finish();
}
