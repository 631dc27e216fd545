#pragma once
// Section scripts shaped like the site's: one key per line with a 12-space
// indent, Chinese section names (system text), so double-byte characters come
// before most matches. Shared by the matcher's tests and its benchmark.

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "support/gbk.h"

namespace pagiro::test {

inline constexpr std::array<std::string_view, 7> sectionKeys = {"grpi", "gcode",   "gname", "gstart",
                                                                 "gend", "gtarget", "gmain"};

// Built from the keys so the literal can be checked against its known size.
inline Text sectionPattern() {
    Text pattern;
    for (std::size_t k = 0; k < sectionKeys.size(); ++k) {
        if (k > 0) pattern += "\n" + Text(12, ' ');
        pattern += "\"" + Text(sectionKeys[k]) + "\":\"(.+)\",";
    }
    return pattern;
}

using SectionValues = std::array<Text, 7>;

inline SectionValues sectionValues(int i) {
    static const std::array<Text, 5> names = {gbk("要闻"), gbk("国际新闻"), gbk("体育·综合"), gbk("经济周刊"),
                                              gbk("副刊")};
    char code[16];
    std::snprintf(code, sizeof code, "A%04d", i);
    const Text c(code);
    return {std::to_string(i),
            c,
            names[static_cast<std::size_t>(i) % names.size()] + std::to_string(i),
            c + "01",
            c + "08",
            "/cgi-bin/view.cgi?pub=tsn&sect=" + c + "&pubdate=20240315&target=main",
            i % 7 == 0 ? "1" : "0"};
}

inline Text sectionObject(const SectionValues& values) {
    Text object = "        {\n";
    for (std::size_t k = 0; k < sectionKeys.size(); ++k) {
        object += Text(12, ' ') + "\"" + Text(sectionKeys[k]) + "\":\"" + values[k] + "\",\n";
    }
    object += "        },\n";
    return object;
}

inline Text sectionScript(int sections) {
    Text script = "var sectInfo = {\n    \"pub\":\"tsn\",\n    \"sections\":[\n";
    for (int i = 1; i <= sections; ++i) script += sectionObject(sectionValues(i));
    script += "    ]\n};\n";
    return script;
}

}  // namespace pagiro::test
