#include "platform/files.h"

#include "platform/win32_support.h"

namespace platform {

bool publish_new_file(const std::string& written_path, const std::string& final_path) {
    const std::wstring from = win32::to_wide(written_path);
    const std::wstring to = win32::to_wide(final_path);
    const HANDLE file = CreateFileW(from.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw win32::error_for(GetLastError());
    const BOOL flushed = FlushFileBuffers(file);
    const DWORD flush_error = GetLastError();
    CloseHandle(file);
    if (!flushed)
        throw win32::error_for(flush_error);
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the final name exists.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return false;
    throw win32::error_for(error);
}

} // namespace platform
