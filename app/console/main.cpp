// pagiro-get: saves an edition's sections without a window.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/console/run_pagiro_get.h"
#include "base/os.h"

int main(int argc, char* argv[]) {
    try {
        pagiro::Overrides overrides;
        // A terminal gets a live progress line; cron, a pipe or a file the lines alone.
        overrides.errIsTerminal = pagiro::isTerminal(pagiro::StandardStream::error);
        return pagiro::runPagiroGet(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, overrides);
    } catch (const std::exception& error) {
        std::cerr << "pagiro-get: " << error.what() << std::endl;
        return 1;
    }
}
