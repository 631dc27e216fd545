#pragma once
// Which language --help speaks: Chinese under a Chinese locale, English under
// any other. The programs' own texts stay Chinese; only the help, read in a
// terminal whose user may not read it, follows the locale.

namespace pagiro {

// The locale's language as POSIX ranks the variables: LC_ALL, then
// LC_MESSAGES, then LANG, the first one set and not empty ("zh_CN.UTF-8",
// "zh_TW", "zh"). Any may be null.
bool chineseLocale(const char* lcAll, const char* lcMessages, const char* lang);
// The same, of this process's environment.
bool chineseLocale();

}  // namespace pagiro
