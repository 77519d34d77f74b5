// The Credential Manager read: a generic credential, looked up by target name, read only.
#include "platform/credentials.h"
#include "platform/platform_error.h"
#include "platform/win32_support.h"

#include <windows.h>

#include <wincred.h>

namespace platform {
namespace {

struct StoredCredential {
    std::wstring user_name;
    std::string blob;
};

// The credential of a target name, or nothing when the Credential Manager holds none (or the logon
// session has no credential set at all). Any other failure of the read throws: the credential may
// be there.
std::optional<StoredCredential> read_generic(const std::wstring& target) {
    CREDENTIALW* credential = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_FOUND || error == ERROR_NO_SUCH_LOGON_SESSION)
            return std::nullopt;
        throw PlatformError(long(error), "the Credential Manager failed: " + win32::system_message(error));
    }
    StoredCredential stored;
    if (credential->UserName != nullptr)
        stored.user_name = credential->UserName;
    if (credential->CredentialBlob != nullptr && credential->CredentialBlobSize > 0)
        stored.blob.assign(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
    CredFree(credential);
    return stored;
}

// The secret is stored as UTF-16 text (little-endian, as the system writes it); a blob that is no
// valid UTF-16 is taken as UTF-8.
std::optional<std::string> secret_text(const std::string& blob) {
    if (blob.size() % 2 == 0) {
        std::wstring wide(blob.size() / 2, L'\0');
        for (std::size_t i = 0; i < wide.size(); ++i)
            wide[i] =
                wchar_t(static_cast<unsigned char>(blob[2 * i]) | static_cast<unsigned char>(blob[2 * i + 1]) << 8);
        if (!wide.empty() && wide.front() == 0xFEFF)
            wide.erase(0, 1);
        if (auto text = win32::to_utf8(wide))
            return text;
    }
    if (blob.empty())
        return std::string();
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, blob.data(), int(blob.size()), nullptr, 0) == 0)
        return std::nullopt;
    return blob;
}

} // namespace

std::optional<std::string> read_credential(const std::string& service, const std::string& user) {
    const std::wstring wide_user = win32::to_wide(user);
    // The entry is the credential named after the service when it belongs to this user; otherwise
    // the one named "user@service".
    auto stored = read_generic(win32::to_wide(service));
    if (!stored || stored->user_name != wide_user)
        stored = read_generic(win32::to_wide(user + "@" + service));
    if (!stored)
        return std::nullopt;
    std::optional<std::string> secret = secret_text(stored->blob);
    if (!secret)
        throw PlatformError(0, "the credential's secret is neither UTF-16 nor UTF-8 text");
    return secret;
}

} // namespace platform
