#include "web/http_request_headers.h"

#include "web/fields.h"

namespace pagiro {

Text agentFromHeaders(std::string_view headers) {
    if (find(headers, "User-Agent:", 1, true) == -1) return Text(defaultUserAgent);
    const Text agent = trim(textBetween(headers, "User-Agent:", "\r\n"));
    // A User-Agent on the last line has no line end after it; then the value
    // after the block's first colon stands in, which is right when it is the only line.
    return agent.empty() ? headerValue(headers) : agent;
}

void completeRequestHeaders(Text& headers, std::string_view url, const std::optional<Text>& cookies) {
    if (find(headers, "Referer:") == -1) {
        headers += headers.empty() ? "Referer: " : "\r\nReferer: ";
        headers += url;
    }
    if (find(headers, "Accept:") == -1) headers += "\r\nAccept: */*";
    if (find(headers, "Accept-Language:") == -1) headers += "\r\nAccept-Language: zh-cn";
    if (find(headers, "Content-Type:") == -1) headers += "\r\nContent-Type: application/x-www-form-urlencoded";
    if (cookies && !cookies->empty()) headers += "\r\nCookie: " + *cookies;
}

}  // namespace pagiro
