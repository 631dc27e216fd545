// The window's session file, read back: a session accepted writes out as text
// that reads back as the same session.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/session.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto session = parseSession(text);
    if (!session) return 0;
    PAGIRO_FUZZ_CHECK(parseSession(formatSession(*session)) == session);
    return 0;
}
