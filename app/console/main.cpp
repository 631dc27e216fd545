// pagiro-get: saves an edition's sections without a window.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/console/run_pagiro_get.h"

int main(int argc, char* argv[]) {
    try {
        return pagiro::runPagiroGet(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    } catch (const std::exception& error) {
        std::cerr << "pagiro-get: " << error.what() << std::endl;
        return 1;
    }
}
