#pragma once

namespace pagiro {

// Keeps the place of the network start-up in start-up and shut-down. Linux
// needs no socket start-up, so the result always stands for success; libcurl
// sets itself up in WebSession and DownloadEngine.
struct NetInit {
    int result = 0;
};

}  // namespace pagiro
