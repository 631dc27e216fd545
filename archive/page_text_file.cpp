/*
 * Reads a page's text file only after checks: readPageText refuses anything but a plain file (a
 * link too), a size over maxPageTextBytes, or a file that grew while it was read, then hands the
 * bytes to pageTextFrom, which drops a UTF-8 byte order mark and refuses bytes that are not valid
 * UTF-8 or hold a NUL. textStampOf gives a size and write time, with bytes -1 on any error.
 */
#include "archive/page_text_file.h"

#include <chrono>
#include <fstream>
#include <system_error>

#include "base/text.h"

namespace pagiro {

std::variant<std::string, TextRefused> pageTextFrom(std::string_view bytes) {
    if (bytes.size() > maxPageTextBytes) return TextRefused{"文字文件太大"};
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (!isValidUtf8(bytes) || bytes.find('\0') != std::string_view::npos) {
        return TextRefused{"不是 UTF-8 文字"};
    }
    return std::string(bytes);
}

std::variant<std::string, TextRefused> readPageText(const std::filesystem::path& file) {
    std::error_code error;
    if (std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::regular) {
        return TextRefused{"不是普通文件"};
    }
    // The size is taken after the type check, so the file may still change before or during the
    // read below.
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) return TextRefused{"无法读取"};
    if (size > maxPageTextBytes) return TextRefused{"文字文件太大"};
    std::ifstream in(file, std::ios::binary);
    if (!in) return TextRefused{"无法读取"};
    // One byte more than it had: a file that grew meanwhile is not cut short unseen.
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) return TextRefused{"无法读取"};
    // A file that shrank gives fewer bytes than size, and those are taken as they are.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // Only a byte past the size stat gave can make this true.
    if (bytes.size() > size) return TextRefused{"文字文件在读取时改变了"};
    return pageTextFrom(bytes);
}

TextStamp textStampOf(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(file, error);
    if (error) return {};
    const auto time = std::filesystem::last_write_time(file, error);
    if (error) return {};
    // The time counts from the file clock's own epoch, so it only compares with other stamps from
    // textStampOf.
    return TextStamp{static_cast<std::int64_t>(bytes),
                     std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count()};
}

}  // namespace pagiro
