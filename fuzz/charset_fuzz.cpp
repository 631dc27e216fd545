// A body decoded by the charset its answer declares: valid UTF-8 whatever the
// bytes, and back to code page 936 without a crash.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "base/text.h"
#include "fuzz/fuzz_check.h"
#include "web/charset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    static constexpr const char* charsets[] = {"", "utf-8", "gbk", "gb2312", "gb18030", "cp936", "x-unknown"};
    FuzzedDataProvider input(data, size);
    const std::string contentType = input.ConsumeRandomLengthString(128);
    const char* const forced = input.PickValueInArray(charsets);
    const std::string body = input.ConsumeRemainingBytesAsString();

    const std::string declared = declaredCharset(contentType, body);
    PAGIRO_FUZZ_CHECK(toLowerAscii(declared) == declared);
    for (const std::string_view charset : {std::string_view(declared), std::string_view(forced)}) {
        const std::string text = decodeToUtf8(body, charset);
        PAGIRO_FUZZ_CHECK(isValidUtf8(text));
        static_cast<void>(encodeGbk(text));
    }
    return 0;
}
