// The engine's reading of a tile's answers: status, Content-Length,
// Content-Range, validators, redirects and the body, attempt after attempt as
// the engine retries. The input is the raw bytes the server sends, one answer
// per connection (separated by answerSeparator); libcurl reads them from a
// socket pair instead of the network. The first byte picks whether a ".tmp"
// from an earlier run is there to go on from.
//
// What must hold: a download that finished has its final name, no ".tmp",
// and exactly the bytes announced; one that failed has no final name; nothing
// is ever written past the cap; nothing off the site is fetched.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "downloads/engine/download_book.h"
#include "downloads/engine/transfer.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_folder.h"

namespace {

using namespace pagiro;
namespace fs = std::filesystem;

constexpr std::string_view answerSeparator = "\n#next-answer#\n";
constexpr std::size_t maxInput = 128 * 1024;  // fits a socket pair's buffer: writing never blocks
constexpr std::int64_t cap = 16 * 1024;
constexpr int attempts = 4;
constexpr std::string_view site = "http://127.0.0.1:8377";

// The answers still to be given, one per connection libcurl opens.
struct Server {
    std::vector<std::string_view> answers;
    std::size_t next = 0;
    std::vector<int> ends;  // the sides libcurl does not own
    ~Server() {
        for (const int end : ends) close(end);
    }
};

curl_socket_t openSocket(void* context, curlsocktype, curl_sockaddr*) {
    auto& server = *static_cast<Server*>(context);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return CURL_SOCKET_BAD;
    server.ends.push_back(pair[1]);
    const int room = static_cast<int>(maxInput * 2);
    setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    if (server.next < server.answers.size()) {
        const std::string_view answer = server.answers[server.next++];
        if (!answer.empty() && write(pair[1], answer.data(), answer.size()) < 0) {
            close(pair[0]);
            return CURL_SOCKET_BAD;
        }
    }
    shutdown(pair[1], SHUT_WR);  // the answer ends where the input does
    return pair[0];
}

int alreadyConnected(void*, curl_socket_t, curlsocktype) { return CURL_SOCKOPT_ALREADY_CONNECTED; }

std::vector<std::string_view> splitAnswers(std::string_view input) {
    std::vector<std::string_view> answers;
    for (std::size_t at = input.find(answerSeparator); at != std::string_view::npos; at = input.find(answerSeparator)) {
        answers.push_back(input.substr(0, at));
        input.remove_prefix(at + answerSeparator.size());
    }
    answers.push_back(input);
    return answers;
}

std::int64_t sizeOf(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    return error ? -1 : static_cast<std::int64_t>(size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > maxInput) return 0;
    static const fs::path target = fuzz::scratchFolder() / "0-0.png";
    static const fs::path tmp = fs::path(target) += ".tmp";
    static const EngineOptions options;
    static const RequestPolicy policy = [] {
        RequestPolicy request;
        request.origin = parseOrigin(site);
        request.maxFileBytes = cap;
        return request;
    }();

    fs::remove(target);
    fs::remove(tmp);
    DownloadBook book;
    const Run run = book.add({std::string(site) + "/tiles/tsn/20261212/A001_01.png", target, tmp});
    // Half the inputs go on from 1 to 64 bytes an earlier run left, with the
    // validator it kept.
    const std::uint8_t scenario = data[0];
    if (scenario & 0x80) {
        const std::string earlier(1 + (scenario & 0x3F), 'x');
        std::ofstream(tmp, std::ios::binary) << earlier;
        run.state->bytesDone = static_cast<std::int64_t>(earlier.size());
        if (scenario & 0x40) run.state->validator = "\"v1\"";
    }
    Server server;
    server.answers = splitAnswers({reinterpret_cast<const char*>(data) + 1, size - 1});

    Transfer transfer(run, book, options, policy);
    std::unique_ptr<CurlHandle> handle = std::make_unique<CurlHandle>();
    Outcome outcome{Outcome::Kind::retry, std::nullopt};
    bool offSiteAsked = false;
    for (int attempt = 0; attempt < attempts && outcome.kind == Outcome::Kind::retry; ++attempt) {
        if (std::optional<Outcome> early = transfer.begin(std::move(handle))) {
            outcome = std::move(*early);
        } else {
            CURL* const easy = transfer.easy();
            curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
            curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &server);
            curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &alreadyConnected);
            curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
            const CURLcode result = curl_easy_perform(easy);
            char* effective = nullptr;
            curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
            offSiteAsked = offSiteAsked || (effective && !isOnOrigin(*policy.origin, effective) &&
                                            result == CURLE_OK);
            outcome = transfer.judge(result);
        }
        PAGIRO_FUZZ_CHECK(sizeOf(tmp) <= cap);
        if (outcome.kind == Outcome::Kind::complete) {
            transfer.complete();
        } else if (outcome.kind == Outcome::Kind::failed) {
            transfer.fail(outcome.failure.value_or(Failure{Cause::network, {}}));
        }
        handle = transfer.detach();
    }
    // The engine gives up after its retries.
    if (outcome.kind == Outcome::Kind::retry) transfer.fail(outcome.failure.value_or(Failure{Cause::network, {}}));
    PAGIRO_FUZZ_CHECK(!offSiteAsked || outcome.kind != Outcome::Kind::complete);
    if (outcome.kind == Outcome::Kind::complete) {
        const std::int64_t total = run.state->total.load();
        PAGIRO_FUZZ_CHECK(sizeOf(target) >= 0 && sizeOf(tmp) < 0);
        PAGIRO_FUZZ_CHECK(total < 0 || sizeOf(target) == total);
        PAGIRO_FUZZ_CHECK(sizeOf(target) <= cap);
    } else {
        PAGIRO_FUZZ_CHECK(sizeOf(target) < 0);
        PAGIRO_FUZZ_CHECK(outcome.failure.has_value());
    }
    return 0;
}
