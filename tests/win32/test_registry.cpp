// The SA-MP registry value written through the real registry, the size the layer gives the system
// for it (wine would add a missing terminating NUL itself), and the failures of each registry call.
#include "platform/desktop.h"
#include "platform/platform_error.h"
#include "platform/win32_api.h"
#include "replaced_entry.h"
#include "test_support.h"

#include <windows.h>

#include <optional>
#include <vector>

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

// What the layer hands RegSetValueExW: the value's name, type, and the bytes of the given size.
struct SetCall {
    std::wstring name;
    DWORD type;
    std::string bytes;
};
std::vector<SetCall> set_calls;
LONG WINAPI recording_set_value(HKEY key, const wchar_t* name, DWORD reserved, DWORD type, const BYTE* data,
                                DWORD size) {
    set_calls.push_back({name, type, std::string(reinterpret_cast<const char*>(data), size)});
    return RegSetValueExW(key, name, reserved, type, data, size);
}

void test_value_size_holds_the_terminating_nul() {
    ReplacedEntry set(platform::win32::registry_api().set_value, recording_set_value);
    set_calls.clear();
    const std::wstring path = L"C:\\Jocuri Ș\\gta_sa.exe";
    platform::write_samp_gta_path(test::utf8(path));
    CHECK_EQ(set_calls.size(), std::size_t(1));
    if (set_calls.empty())
        return;
    CHECK_EQ(test::utf8(set_calls[0].name), std::string("gta_sa_exe"));
    CHECK_EQ(set_calls[0].type, DWORD(REG_SZ));
    const std::wstring with_nul = path + L'\0';
    CHECK(set_calls[0].bytes ==
          std::string(reinterpret_cast<const char*>(with_nul.data()), with_nul.size() * sizeof(wchar_t)));
}

// Each registry call failing in turn: the failure reaches the caller with the system's code and
// text, and a key that was opened or created is closed in every case.
LONG open_status = ERROR_SUCCESS, create_status = ERROR_SUCCESS, set_status = ERROR_SUCCESS,
     close_status = ERROR_SUCCESS;
std::vector<std::string> registry_log;
const HKEY FAKE_KEY = reinterpret_cast<HKEY>(0x5151);

LONG WINAPI stub_open_key(HKEY root, const wchar_t* path, DWORD, REGSAM access, HKEY* key) {
    registry_log.push_back("open " + test::utf8(path) + (root == HKEY_CURRENT_USER ? " of HKCU" : " elsewhere") +
                           (access == KEY_SET_VALUE ? ", set value" : ", other access"));
    if (open_status == ERROR_SUCCESS)
        *key = FAKE_KEY;
    return open_status;
}
LONG WINAPI stub_create_key(HKEY root, const wchar_t* path, HKEY* key) {
    registry_log.push_back("create " + test::utf8(path) + (root == HKEY_CURRENT_USER ? " of HKCU" : " elsewhere"));
    if (create_status == ERROR_SUCCESS)
        *key = FAKE_KEY;
    return create_status;
}
LONG WINAPI stub_set_value(HKEY key, const wchar_t*, DWORD, DWORD, const BYTE*, DWORD) {
    registry_log.push_back(key == FAKE_KEY ? "set" : "set in another key");
    return set_status;
}
LONG WINAPI stub_close_key(HKEY key) {
    registry_log.push_back(key == FAKE_KEY ? "close" : "close another key");
    return close_status;
}

void test_registry_failures() {
    platform::win32::RegistryApi& api = platform::win32::registry_api();
    ReplacedEntry open(api.open_key, stub_open_key);
    ReplacedEntry create(api.create_key, stub_create_key);
    ReplacedEntry set(api.set_value, stub_set_value);
    ReplacedEntry close(api.close_key, stub_close_key);
    const std::string opened = "open Software\\SAMP of HKCU, set value";
    const std::string created = "create Software\\SAMP of HKCU";
    const struct {
        const char* name;
        LONG open, create, set, close;
        LONG failure; // the code that reaches the caller, or ERROR_SUCCESS
        std::vector<std::string> log;
    } cases[] = {
        {"all succeed", 0, 0, 0, 0, 0, {opened, "set", "close"}},
        {"key missing, created", ERROR_FILE_NOT_FOUND, 0, 0, 0, 0, {opened, created, "set", "close"}},
        {"open refused", ERROR_ACCESS_DENIED, 0, 0, 0, ERROR_ACCESS_DENIED, {opened}},
        {"creation refused", ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, 0, 0, ERROR_ACCESS_DENIED, {opened, created}},
        {"write fails", 0, 0, ERROR_ACCESS_DENIED, 0, ERROR_ACCESS_DENIED, {opened, "set", "close"}},
        {"created key, write fails",
         ERROR_FILE_NOT_FOUND,
         0,
         ERROR_NOT_ENOUGH_MEMORY,
         0,
         ERROR_NOT_ENOUGH_MEMORY,
         {opened, created, "set", "close"}},
        {"close fails", 0, 0, 0, ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE, {opened, "set", "close"}},
        {"write and close fail",
         0,
         0,
         ERROR_ACCESS_DENIED,
         ERROR_INVALID_HANDLE,
         ERROR_ACCESS_DENIED,
         {opened, "set", "close"}},
    };
    for (const auto& row : cases) {
        std::printf("  %s\n", row.name);
        open_status = row.open;
        create_status = row.create;
        set_status = row.set;
        close_status = row.close;
        registry_log.clear();
        LONG failure = ERROR_SUCCESS;
        std::string text;
        try {
            platform::write_samp_gta_path("C:\\GTA\\gta_sa.exe");
        } catch (const platform::PlatformError& error) {
            failure = LONG(error.code());
            text = error.what();
        }
        CHECK_EQ(failure, row.failure);
        if (row.failure != ERROR_SUCCESS)
            CHECK_EQ(text, test::system_text(DWORD(row.failure)));
        CHECK_EQ(registry_log.size(), row.log.size());
        for (std::size_t i = 0; i < row.log.size() && i < registry_log.size(); ++i)
            CHECK_EQ(registry_log[i], row.log[i]);
    }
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
    check::run("value size holds the terminating NUL", [] {
        try {
            test_value_size_holds_the_terminating_nul();
        } catch (const platform::PlatformError& error) {
            check::fail(__FILE__, __LINE__, std::string("registry write failed: ") + error.what());
        }
    });
    check::run("registry failures", test_registry_failures);
    RegDeleteTreeW(HKEY_CURRENT_USER, SAMP_KEY);
    RegDeleteKeyW(HKEY_CURRENT_USER, SAMP_KEY);
    return check::finish();
}
