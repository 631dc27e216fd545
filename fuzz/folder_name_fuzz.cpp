// A section name -> its folder name, and the folders two sections get: one
// harmless path component inside the output folder, whatever the site sends.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "base/file_system.h"
#include "base/text.h"
#include "batch/section_folders.h"
#include "fuzz/fuzz_check.h"

namespace {

void checkFolderName(const std::string& name) {
    using namespace pagiro;
    PAGIRO_FUZZ_CHECK(!name.empty() && name.size() <= 200);
    PAGIRO_FUZZ_CHECK(isValidUtf8(name));
    PAGIRO_FUZZ_CHECK(name != "." && name != "..");
    PAGIRO_FUZZ_CHECK(name.back() != '.' && name.back() != ' ');
    for (const unsigned char c : name) {
        PAGIRO_FUZZ_CHECK(c >= 0x20 && c != 0x7F);
        PAGIRO_FUZZ_CHECK(std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) == std::string_view::npos);
    }
    const std::filesystem::path path = pathFromUtf8(name);
    PAGIRO_FUZZ_CHECK(std::distance(path.begin(), path.end()) == 1);
    // A device name Windows would open instead of a folder, with or without
    // an extension.
    std::string stem = toLowerAscii(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (const char* device : {"con", "prn", "aux", "nul"}) PAGIRO_FUZZ_CHECK(stem != device);
    if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9') {
        PAGIRO_FUZZ_CHECK(!stem.starts_with("com") && !stem.starts_with("lpt"));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    static const std::filesystem::path output = std::filesystem::temp_directory_path() / "pagiro-fuzz-output";
    FuzzedDataProvider input(data, size);
    Section first;
    first.code = input.ConsumeRandomLengthString(8);
    first.name = input.ConsumeRandomLengthString(400);
    Section second;
    second.code = input.ConsumeRandomLengthString(8);
    second.name = input.ConsumeRemainingBytesAsString();

    checkFolderName(safeFolderName(first.name));
    checkFolderName(safeFolderName(second.name));

    SectionFolders folders(output);
    const std::optional<std::filesystem::path> a = folders.folderFor(first);
    const std::optional<std::filesystem::path> b = folders.folderFor(second);
    for (const auto* folder : {&a, &b}) {
        if (!*folder) continue;
        PAGIRO_FUZZ_CHECK(isInside(output, **folder));
        PAGIRO_FUZZ_CHECK((*folder)->parent_path() == output);
        checkFolderName(utf8FromPath((*folder)->filename()));
    }
    // Two sections never share a folder; the same section keeps its own.
    const bool same = first.name == second.name && first.code == second.code;
    if (a && b) PAGIRO_FUZZ_CHECK(same == (*a == *b));
    PAGIRO_FUZZ_CHECK(folders.folderFor(first) == a);
    return 0;
}
