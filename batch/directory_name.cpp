#include "batch/directory_name.h"

namespace pagiro {
namespace {

constexpr char replacement = '_';

// Separators of every platform, and what Windows refuses in a name, so the same
// edition lands in the same directories wherever the program runs.
bool isRefused(unsigned char c) {
    if (c < 0x20 || c == 0x7F) return true;
    switch (c) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return true;
    default:
        return false;
    }
}

}  // namespace

Text safeDirectoryName(std::string_view name) {
    Text safe;
    safe.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80 && i + 1 < name.size()) {
            safe.append(name.substr(i, 2));
            ++i;
        } else {
            safe.push_back(isRefused(c) ? replacement : static_cast<char>(c));
        }
    }
    if (safe.empty() || safe == "." || safe == "..") return Text(1, replacement);
    return safe;
}

}  // namespace pagiro
