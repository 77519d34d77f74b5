#include "platform/files.h"

#include "platform/platform_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

[[noreturn]] void fail(int error) {
    throw PlatformError(error, std::strerror(error));
}

void sync_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        fail(errno);
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced)
        fail(error);
}

// The new name lasts only once the folder's entry is on the disk too; a folder that cannot be
// synced (some file systems refuse) still holds the name, so a failure here is not reported.
void sync_folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (fd < 0)
        return;
    [[maybe_unused]] const int synced = ::fsync(fd);
    ::close(fd);
}

} // namespace

bool publish_new_file(const std::string& written_path, const std::string& final_path) {
    sync_file(written_path);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, written_path.c_str(), AT_FDCWD, final_path.c_str(), RENAME_NOREPLACE) == 0) {
        sync_folder_of(final_path);
        return true;
    }
    if (errno == EEXIST)
        return false;
    // File systems without the no-replace rename say so with EINVAL; the kernel may lack it too.
    if (errno != EINVAL && errno != ENOSYS)
        fail(errno);
#endif
    // A hard link never replaces an existing name either.
    if (::link(written_path.c_str(), final_path.c_str()) != 0) {
        if (errno == EEXIST)
            return false;
        fail(errno);
    }
    ::unlink(written_path.c_str());
    sync_folder_of(final_path);
    return true;
}

} // namespace platform
