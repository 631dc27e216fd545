// pagiro-sample-site: serves the sample edition on 127.0.0.1 until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/sample-site/command_line.h"
#include "tools/sample-site/sample_site.h"

int main(int argc, char** argv) {
    using namespace pagiro::site;
    const CommandLine commandLine = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (commandLine.help) {
        std::fputs(commandLineUsage, stdout);
        return 0;
    }
    if (!commandLine.error.empty()) {
        std::fprintf(stderr, "pagiro-sample-site: %s\n\n%s", commandLine.error.c_str(), commandLineUsage);
        return 2;
    }

    // Blocked before the server's threads exist, so they inherit the mask and
    // the signals reach the sigwait below and nothing else.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up mid-tile must not end the server

    const SampleSite site(commandLine.options);
    if (!site.running()) {
        std::fprintf(stderr, "pagiro-sample-site: %s\n", site.failure().c_str());
        return 1;
    }
    std::fprintf(stderr, "pagiro-sample-site: serving %s (%zu pages); stop with Ctrl-C\n",
                 site.url(viewerPath()).c_str(), site.edition().pageCount());

    int received = 0;
    sigwait(&stopSignals, &received);
    std::fprintf(stderr, "pagiro-sample-site: stopping\n");
    return 0;
}
