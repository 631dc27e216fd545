/*
 * Builds section scripts for the parser tests. sectionValues makes the seven values of section i,
 * and sectionObject writes them one key per line in sectionKeys order. scriptAround wraps those
 * objects in the var sectInfo block, and sectionScript chains all three for sections 1 to n.
 */
#pragma once
// Section scripts shaped like the site's: one key per line with a 12-space
// indent, UTF-8 section names, so multi-byte characters come before most
// matches.

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace pagiro::test {

inline constexpr std::array<std::string_view, 7> sectionKeys = {"grpi", "gcode",   "gname", "gstart",
                                                                 "gend", "gtarget", "gmain"};

using SectionValues = std::array<std::string, 7>;

// i gives the code A%04d, so i=7 gives A0007. The name is names[i % 5] with i appended, so i=7
// takes names[2]. gmain is "1" only when i is a multiple of 7.
inline SectionValues sectionValues(int i) {
    static const std::array<std::string, 5> names = {"要闻", "国际新闻", "体育·综合", "经济周刊", "副刊"};
    char code[16];
    std::snprintf(code, sizeof code, "A%04d", i);
    const std::string c(code);
    return {std::to_string(i),
            c,
            names[static_cast<std::size_t>(i) % names.size()] + std::to_string(i),
            c + "01",
            c + "08",
            "/cgi-bin/view.cgi?pub=tsn&sect=" + c + "&pubdate=20240315&target=main",
            i % 7 == 0 ? "1" : "0"};
}

// Values go between quotes raw, with no escaping, so a quote or comma inside a value stays in its
// line. The braces keep their 8-space indent whatever indent is passed.
inline std::string sectionObject(const SectionValues& values, std::string_view indent = "            ") {
    std::string object = "        {\n";
    for (std::size_t k = 0; k < sectionKeys.size(); ++k) {
        object += std::string(indent) + "\"" + std::string(sectionKeys[k]) + "\":\"" + values[k] + "\",\n";
    }
    object += "        },\n";
    return object;
}

inline std::string scriptAround(const std::string& objects) {
    return "var sectInfo = {\n    \"pub\":\"tsn\",\n    \"sections\":[\n" + objects + "    ]\n};\n";
}

inline std::string sectionScript(int sections) {
    std::string objects;
    for (int i = 1; i <= sections; ++i) objects += sectionObject(sectionValues(i));
    return scriptAround(objects);
}

}  // namespace pagiro::test
