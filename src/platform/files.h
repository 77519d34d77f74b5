#pragma once

#include <string>

namespace platform {

// Gives a finished file its final name in the same folder, never replacing anything already there
// (a file, or a link, also a dangling one): first the file's content is flushed to the disk, then
// the name appears in one step, so nobody ever sees a part of the file under the final name. True
// when the file now has the final name; false when that name was taken, and the file then keeps
// its own name. Throws PlatformError with the system's reason on any other failure. Paths are
// UTF-8 on Windows and the file system's bytes elsewhere.
bool publish_new_file(const std::string& written_path, const std::string& final_path);

} // namespace platform
