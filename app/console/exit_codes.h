#pragma once
// What pagiro-get's exit code says, by kind, for scripts and cron jobs to
// act on. The numbers are part of the command's interface (--help, the
// manual page, the README): they never change meaning.

namespace pagiro::exit_code {

inline constexpr int complete = 0;         // every file asked for is on disk (or --list, --help, --version)
inline constexpr int incomplete = 1;       // some files are not, or some pages' texts: each is named with its cause
inline constexpr int usage = 2;            // the command line, an address or a section name is wrong
inline constexpr int siteUnreachable = 3;  // the site could not be reached, or its edition not listed
inline constexpr int saveFolder = 4;       // the save folder cannot be written, is in use, or the disk is full
inline constexpr int notFound = 1;         // --search found no page holding the words

// The shell's convention for a process a signal ended: 130 after SIGINT, 143
// after SIGTERM.
constexpr int forSignal(int signal) { return 128 + signal; }

}  // namespace pagiro::exit_code
