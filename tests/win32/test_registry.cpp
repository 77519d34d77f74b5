// The SA-MP registry value written through the real registry.
#include "platform/desktop.h"
#include "platform/platform_error.h"
#include "test_support.h"

#include <windows.h>

#include <optional>

namespace {

const wchar_t* const SAMP_KEY = L"Software\\SAMP";

bool samp_key_exists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SAMP_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

struct StoredValue {
    DWORD type = 0;
    std::wstring data; // every byte stored, as UTF-16 units, terminating NUL included
};

std::optional<StoredValue> read_value() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SAMP_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    StoredValue value;
    DWORD size = 0;
    LONG status = RegQueryValueExW(key, L"gta_sa_exe", nullptr, &value.type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        value.data.assign(size / sizeof(wchar_t), L'\0');
        status = RegQueryValueExW(key, L"gta_sa_exe", nullptr, &value.type, reinterpret_cast<BYTE*>(value.data.data()),
                                  &size);
        if (size % sizeof(wchar_t) != 0)
            check::fail(__FILE__, __LINE__, "stored size is not whole UTF-16 units");
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

void expect_value(const std::wstring& path) {
    const auto value = read_value();
    CHECK(value.has_value());
    if (!value)
        return;
    CHECK_EQ(value->type, DWORD(REG_SZ));
    // The data is the path with its terminating NUL and nothing after it.
    CHECK_EQ(test::utf8(value->data), test::utf8(path + L'\0'));
}

void test_creates_the_key_and_rewrites_the_value() {
    CHECK(platform::registry_interface_available());
    RegDeleteTreeW(HKEY_CURRENT_USER, SAMP_KEY);
    RegDeleteKeyW(HKEY_CURRENT_USER, SAMP_KEY);
    CHECK(!samp_key_exists());

    const std::wstring first = L"C:\\Games\\GTA San Andreas\\gta_sa.exe";
    platform::write_samp_gta_path(test::utf8(first));
    CHECK(samp_key_exists());
    expect_value(first);

    // A second folder replaces the first; the key is opened, not created anew.
    const std::wstring second = L"D:\\Jocuri\\GTA ș 😀\\gta_sa.exe";
    platform::write_samp_gta_path(test::utf8(second));
    expect_value(second);

    // A shorter path leaves nothing of the longer one behind.
    const std::wstring third = L"E:\\g\\gta_sa.exe";
    platform::write_samp_gta_path(test::utf8(third));
    expect_value(third);
}

void test_other_values_of_the_key_stay() {
    HKEY key = nullptr;
    CHECK_EQ(RegCreateKeyW(HKEY_CURRENT_USER, SAMP_KEY, &key), LONG(ERROR_SUCCESS));
    const wchar_t player[] = L"Dravik";
    RegSetValueExW(key, L"PlayerName", 0, REG_SZ, reinterpret_cast<const BYTE*>(player), sizeof player);
    RegCloseKey(key);

    platform::write_samp_gta_path("C:\\GTA\\gta_sa.exe");
    expect_value(L"C:\\GTA\\gta_sa.exe");

    wchar_t stored[64] = {};
    DWORD size = sizeof stored;
    CHECK_EQ(RegGetValueW(HKEY_CURRENT_USER, SAMP_KEY, L"PlayerName", RRF_RT_REG_SZ, nullptr, stored, &size),
             LONG(ERROR_SUCCESS));
    CHECK_EQ(test::utf8(stored), std::string("Dravik"));
}

} // namespace

int wmain() {
    check::run("creates the key and rewrites the value", [] {
        try {
            test_creates_the_key_and_rewrites_the_value();
        } catch (const platform::PlatformError& error) {
            check::fail(__FILE__, __LINE__, std::string("registry write failed: ") + error.what());
        }
    });
    check::run("other values of the key stay", [] {
        try {
            test_other_values_of_the_key_stay();
        } catch (const platform::PlatformError& error) {
            check::fail(__FILE__, __LINE__, std::string("registry write failed: ") + error.what());
        }
    });
    RegDeleteTreeW(HKEY_CURRENT_USER, SAMP_KEY);
    RegDeleteKeyW(HKEY_CURRENT_USER, SAMP_KEY);
    return check::finish();
}
