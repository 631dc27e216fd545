#pragma once
// The flags of pagiro-sample-site, as "--name value" or "--name=value".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sample-site/site_options.h"

namespace pagiro::site {

struct CommandLine {
    SiteOptions options;
    bool help = false;
    std::string error;  // non-empty when the arguments are unusable
};

// args without the program name.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// "12" (pages 1 to 12), "5-9", or a comma-separated list of either, one per section.
std::optional<std::vector<PageRange>> parsePageRanges(std::string_view text);

extern const char* const commandLineUsage;

}  // namespace pagiro::site
