#pragma once
// Why something did not work, kept from where it happened to where the user
// sees it: a failed row's cells and tooltip, the status bar, an exit code.

#include <optional>
#include <string>
#include <string_view>

namespace pagiro {

enum class Cause {
    httpStatus,     // detail: the status code, "404"
    timeout,        // no answer, or the total deadline passed
    tooSlow,        // below the low-speed limit for too long
    tooLarge,       // over the cap, or longer than announced
    shortBody,      // the connection ended before the announced length
    network,        // reset, a protocol error, ...: what has no cause of its own; detail: libcurl's text
    cannotConnect,  // the server refused or never answered the connection; detail: libcurl's text
    hostNotFound,   // the host name (or the proxy's) does not resolve; detail: libcurl's text
    offSite,        // an address or a redirect off the configured origin; detail: the address
    badAddress,     // an address that does not parse; detail: the address
    badContent,     // a page or script without what was looked for; detail: what was missing
    diskFull,
    permissionDenied,  // the file system refuses to let this user write (or it is read-only); detail: the system's text
    diskError,      // any other file-system refusal; detail: the system's text
    renameRefused,  // the final name could not be given to the ".tmp"
    fileBusy,       // another task owns the file
    cancelled,      // stopped by the user or by closing
    outsideSaveFolder,  // a path that would lead out of the save folder (a symlink on the way); detail: the path
    notAnImage,     // a finished body that is not a complete image; detail: what is wrong
    noTextData,     // the Chinese language data of text recognition is not installed
    textDataDamaged,  // it is there but tesseract cannot load it; detail: the file
    textNotRead,    // text recognition could not read a page, or its helper program failed; detail: what
};

struct Failure {
    Cause cause;
    std::string detail;

    bool operator==(const Failure&) const = default;
};

// What the user reads, in the program's language: "HTTP 404", "超时", "磁盘已满",
// "无法改名", ... A detail that adds something follows after "：".
std::string describe(const Failure& failure);

// A cause's name as a record keeps it ("httpStatus", ...), and back; nothing
// for a name no cause has.
std::string_view causeName(Cause cause);
std::optional<Cause> causeNamed(std::string_view name);

}  // namespace pagiro
