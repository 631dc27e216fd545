#pragma once
// pagiro-get as a function: main() calls it with the process's arguments and
// streams, tests call it in-process.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/app.h"

namespace pagiro {

// What a caller may change besides the command line.
struct Overrides {
    // Applied to the settings the command line gives, before App starts:
    // tests shorten the pacing here.
    std::function<void(AppSettings&)> adjustSettings;
    // Whether err is the process's standard error and that is a terminal:
    // then a live progress line is drawn on it.
    bool errIsTerminal = false;
};

// args: the arguments after the program's name. Returns the exit code, by
// kind (see exit_codes.h). Listens to SIGINT and SIGTERM while it runs.
int runPagiroGet(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const Overrides& overrides = {});

}  // namespace pagiro
