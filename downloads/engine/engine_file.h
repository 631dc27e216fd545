#pragma once
// The file a run writes, open only while a connection is feeding it. Bytes go
// to an explicit position, so a restart from 0 needs no seeking.

#include <cstdint>
#include <string_view>

namespace pagiro {

class EngineFile {
public:
    EngineFile() = default;
    ~EngineFile();
    EngineFile(const EngineFile&) = delete;
    EngineFile& operator=(const EngineFile&) = delete;

    // localFile is system text.
    static bool exists(std::string_view localFile);
    // Creates the file or empties it.
    bool openEmpty(std::string_view localFile);
    // Opens or creates the file keeping its bytes; false on failure.
    bool openKeeping(std::string_view localFile);
    // -1 on failure.
    std::int64_t size() const;
    bool truncate(std::int64_t size);
    bool writeAt(const char* data, std::size_t size, std::int64_t position);
    void close();
    bool isOpen() const { return fd_ >= 0; }

private:
    bool open(std::string_view localFile, int flags);

    int fd_ = -1;
};

}  // namespace pagiro
