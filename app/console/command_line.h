#pragma once
// What pagiro-get is asked to do, read from its arguments. Nothing here
// touches the network or the disk.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagiro {

struct CommandLine {
    bool help = false;
    bool version = false;                     // --version
    bool list = false;                        // --list: the sections, no download
    bool all = false;                         // --all: every section
    bool quiet = false;                       // --quiet: only what failed, and the summary
    bool noEditionPdf = false;                // --no-edition-pdf: no whole paper's PDF
    bool noText = false;                      // --no-text: no page's text recognised
    bool archive = false;                     // --archive: what the save folder holds, no site
    std::optional<std::string> search;        // --search: the words, joined by spaces; no site
    std::size_t limit = 200;                  // --limit: at most this many hits printed
    std::size_t offset = 0;                   // --offset: after skipping this many of the newest
    bool reindex = false;                     // --reindex: the archive database made anew; no site
    bool check = false;                       // --check: the archive database checked whole; no site
    std::optional<std::string> site;          // --site, as given
    std::optional<std::string> outputFolder;  // --out, as given
    std::string viewerAddress;
    std::vector<std::string> sections;  // names or codes, as given
};

struct CommandLineReading {
    CommandLine command;
    std::string error;  // not empty: a usage error, said in one line
};

// args: the arguments after the program's name. "--site URL" and
// "--site=URL" both work, "--" ends the options.
CommandLineReading readCommandLine(const std::vector<std::string>& args);

// The usage text for --help, in Chinese or in English (app/help_language.h);
// defaultSite is the site used without --site.
std::string usage(std::string_view defaultSite, bool chinese);
// Its first line and where the rest is: for a wrong command line.
std::string shortUsage();

}  // namespace pagiro
