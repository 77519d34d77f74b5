// The Credential Manager read, against credentials this test writes itself. Secrets are never
// printed: the checks only say whether the right one was found.
#include "platform/credentials.h"
#include "platform/platform_error.h"
#include "test_support.h"

#include <windows.h>

#include <wincred.h>

#include <optional>

namespace {

const std::wstring PRIMARY = L"SampVantorel";
const std::wstring COMPOUND = L"fernet_key@SampVantorel";

void write_credential(const std::wstring& target, const std::wstring& user, const std::string& blob) {
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = const_cast<wchar_t*>(target.c_str());
    credential.UserName = const_cast<wchar_t*>(user.c_str());
    credential.CredentialBlobSize = DWORD(blob.size());
    credential.CredentialBlob = reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()));
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (!CredWriteW(&credential, 0))
        check::fail(__FILE__, __LINE__,
                    "CredWriteW failed for " + test::utf8(target) + ": " + test::system_text(GetLastError()));
}

// The blob of a text as the system's own tools store it: UTF-16 little-endian, no terminator.
std::string utf16_blob(const std::wstring& text) {
    std::string blob;
    for (wchar_t unit : text) {
        blob += char(unit & 0xFF);
        blob += char(unit >> 8);
    }
    return blob;
}

void clear_credentials() {
    CredDeleteW(PRIMARY.c_str(), CRED_TYPE_GENERIC, 0);
    CredDeleteW(COMPOUND.c_str(), CRED_TYPE_GENERIC, 0);
}

std::optional<std::string> read_key() {
    return platform::read_credential("SampVantorel", "fernet_key");
}

// The text of the failure of the read, or nothing when it answers.
std::optional<std::string> read_failure() {
    try {
        read_key();
    } catch (const platform::PlatformError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

void expect_found(const std::optional<std::string>& found, const std::string& expected, int line) {
    if (!found)
        check::fail(__FILE__, line, "no credential found");
    else if (*found != expected)
        check::fail(__FILE__, line, "a different secret was found");
}

void test_no_credential_is_absent() {
    clear_credentials();
    CHECK(!read_key().has_value());
}

void test_primary_target_with_its_user() {
    clear_credentials();
    write_credential(PRIMARY, L"fernet_key", utf16_blob(L"primary-secret"));
    write_credential(COMPOUND, L"fernet_key", utf16_blob(L"compound-secret"));
    expect_found(read_key(), "primary-secret", __LINE__);
}

void test_compound_target_alone() {
    clear_credentials();
    write_credential(COMPOUND, L"fernet_key", utf16_blob(L"compound-secret"));
    expect_found(read_key(), "compound-secret", __LINE__);
}

void test_primary_target_of_another_user() {
    clear_credentials();
    write_credential(PRIMARY, L"someone_else", utf16_blob(L"primary-secret"));
    write_credential(COMPOUND, L"fernet_key", utf16_blob(L"compound-secret"));
    expect_found(read_key(), "compound-secret", __LINE__);

    CredDeleteW(COMPOUND.c_str(), CRED_TYPE_GENERIC, 0);
    CHECK(!read_key().has_value());
}

void test_blob_forms() {
    struct Case {
        const char* name;
        std::string blob;
        std::optional<std::string> expected; // nothing: the read fails
    };
    const Case cases[] = {
        {"UTF-16 with letters outside ASCII", utf16_blob(L"cheie-ș-😀"), std::string("cheie-ș-😀")},
        {"UTF-16 with a byte-order mark",
         utf16_blob(L"\xFEFF"
                    L"marked"),
         std::string("marked")},
        {"UTF-8 of odd length", "abc", std::string("abc")},
        // x, Arabic alef, y: as UTF-16 a high surrogate without its low half.
        {"UTF-8 that is no UTF-16", "x\xD8\xA7y", std::string("x\xD8\xA7y")},
        // The credential is there but gives no key: that is no answer, and the key file must not
        // stand in for it.
        {"neither UTF-16 nor UTF-8", std::string("\x00\xD8\x41\x00", 4), std::nullopt},
        // Valid as UTF-16, so read as UTF-16: the one character U+99C8.
        {"UTF-8 of even length", "\xC8\x99", std::string("\xE9\xA7\x88")},
        {"empty", std::string(), std::string()},
    };
    for (const auto& item : cases) {
        std::printf("  blob %s\n", item.name);
        clear_credentials();
        write_credential(PRIMARY, L"fernet_key", item.blob);
        if (item.expected)
            expect_found(read_key(), *item.expected, __LINE__);
        else
            CHECK(read_failure() ==
                  std::optional<std::string>("the credential's secret is neither UTF-16 nor UTF-8 text"));
    }
}

} // namespace

int wmain() {
    check::run("no credential is absent", test_no_credential_is_absent);
    check::run("primary target with its user", test_primary_target_with_its_user);
    check::run("compound target alone", test_compound_target_alone);
    check::run("primary target of another user", test_primary_target_of_another_user);
    check::run("blob forms", test_blob_forms);
    clear_credentials();
    return check::finish();
}
