#include "batch/file_system.h"

#include <system_error>

#include "web/charset.h"

namespace pagiro {

std::filesystem::path fileSystemName(std::string_view text) {
#ifdef _WIN32
    return std::filesystem::path(gbkToUtf16(text));
#else
    return std::filesystem::path(gbkToUtf8(text));
#endif
}

bool isDirectory(std::string_view path) {
    std::error_code error;
    return std::filesystem::is_directory(fileSystemName(path), error);
}

bool createDirectory(std::string_view path) {
    std::error_code error;
    return std::filesystem::create_directory(fileSystemName(path), error) && !error;
}

bool removeTree(std::string_view path) {
    std::error_code error;
    std::filesystem::remove_all(fileSystemName(path), error);
    return !error;
}

}  // namespace pagiro
