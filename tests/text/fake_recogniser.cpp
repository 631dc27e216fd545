// A stand-in for the recognising program, for the tests of the child
// process: what it does depends on the name of the page asked for.
//   pid      answers one word: its process id
//   env      answers one word: its OMP_THREAD_LIMIT
//   crash    dies
//   garbage  answers what is no answer
//   hang     writes its process id to the page's path + ".pid", then waits forever
//   spin     takes the processor for ever, never answering

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "text/answer.h"

int main() {
    for (std::string request; std::getline(std::cin, request);) {
        const std::string name = std::filesystem::path(request).filename().string();
        std::string word;
        if (name == "pid") word = std::to_string(::getpid());
        if (name == "env") word = std::getenv("OMP_THREAD_LIMIT") ? std::getenv("OMP_THREAD_LIMIT") : "unset";
        if (name == "crash") std::abort();
        if (name == "garbage") std::cout << "block\nword 1 2\n" << std::flush;
        if (name == "hang") {
            // Whole when it appears: the test may end this process at once.
            std::ofstream(request + ".pid.tmp") << ::getpid() << "\n";
            std::filesystem::rename(request + ".pid.tmp", request + ".pid");
            while (true) ::pause();
        }
        if (name == "spin") {
            volatile unsigned long spun = 0;
            while (true) spun = spun + 1;
        }
        const pagiro::PageText text{{{{{{{word, {1, 1, 10, 10}, 90}}}}}}};
        std::cout << pagiro::answerFor(text) << std::flush;
    }
}
