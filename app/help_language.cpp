/*
 * Decides whether the help is shown in Chinese: the first locale variable that is set and not
 * empty decides alone, and it must be "zh" by itself or "zh" followed by '_', '.' or '@'.
 */
#include "app/help_language.h"

#include <cstdlib>
#include <string_view>

namespace pagiro {

bool chineseLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang}) {
        if (value && *value) {
            const std::string_view name(value);
            return name.starts_with("zh") && (name.size() == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@');
        }
    }
    return false;
}

bool chineseLocale() {
    return chineseLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

}  // namespace pagiro
