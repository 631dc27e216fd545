#pragma once
// Every call the program makes to the operating system itself, behind one
// header. The one implementation, os_posix.cpp, is all a port to another
// system replaces; README "Porting" names each call's Windows counterpart.
// Everything else reaches the system through the standard library, libcurl,
// ICU or Qt.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"

namespace pagiro {

// An open file of the system: a descriptor here, a HANDLE on Windows.
enum class FileHandle : std::intptr_t { none = -1 };

// Opens (or creates, 0644) path for reading and writing, keeping its bytes,
// and takes its exclusive lock without waiting: fileBusy while another open
// file holds it, in this process or another; a lock whose holder died is
// gone with it. A symlink as the last component is never followed
// (outsideSaveFolder).
std::optional<Failure> openLockedFile(const std::filesystem::path& path, FileHandle& opened);
// Takes path's name away from the locked file that file holds, while its lock
// is still held, so no other program finds the name without a holder. A name
// that no longer leads to this file (moved, or made again by another holder)
// is left alone. (Windows: SetFileInformationByHandle(FileDispositionInfo) on
// the handle, which needs DELETE access when it is opened.)
std::optional<Failure> removeLockedFile(FileHandle file, const std::filesystem::path& path);
// Lets go of the file and its lock. A failure means the bytes written may not
// have reached the disk; the handle is gone either way.
std::optional<Failure> closeFile(FileHandle file);
std::optional<Failure> fileSize(FileHandle file, std::int64_t& bytes);
std::optional<Failure> truncateFile(FileHandle file, std::int64_t bytes);
// Some of data (at least one byte), at position or, without one, at the
// current position, which moves past it; written: how many.
std::optional<Failure> writeSome(FileHandle file, const void* data, std::size_t size,
                                 std::optional<std::int64_t> position, std::size_t& written);
// Up to size bytes from position; read: how many (0 at the end).
std::optional<Failure> readSome(FileHandle file, void* data, std::size_t size, std::int64_t position,
                                std::size_t& read);

// Gives from the name to, never replacing a file that is there already
// (renameRefused then). nullopt on success.
std::optional<Failure> renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
// Takes the name away, also while a writer still has the file open: what it
// writes afterwards reaches only the nameless file.
std::optional<Failure> removeFile(const std::filesystem::path& path);

// What a file is on its file system, the same under any name a rename gives
// it: its device and inode (Windows: GetFileInformationByHandle's volume
// serial number and file index). Nothing when path cannot be looked at; a
// symlink is looked at, not followed.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> fileIdentityOf(const std::filesystem::path& path);

// The Failure for an error number of a file operation as this system gives
// it (errno, and std::filesystem's error_code values): a full disk or quota
// is diskFull, a refusal to write (permissions, a read-only file system)
// permissionDenied, the rest diskError; both with the system's text.
Failure fileFailure(int errorNumber);

// Whether the user running the program owns path (getuid against the
// owner; Windows: the owner SID of GetNamedSecurityInfoW against the
// process token's user). False when path cannot be read.
bool ownedByThisUser(const std::filesystem::path& path);

// The name a debugger and `top -H` show for the calling thread (at most 15
// bytes are kept).
void nameThisThread(const char* name);
// Lets the calling thread give way to the others of the program, the
// window's above all, when they want the CPU at the same time (Linux keeps a
// nice value per thread: setpriority on its id, 10; Windows:
// SetThreadPriority(THREAD_PRIORITY_BELOW_NORMAL)).
void lowerPriorityOfThisThread();

enum class StandardStream { output, error };
// Whether the stream is a terminal a person watches (not a file or a pipe).
bool isTerminal(StandardStream stream);
// How many columns the terminal has now; nothing when it is not one.
std::optional<std::size_t> terminalColumns(StandardStream stream);

// The user's request to stop the process (Ctrl-C, or SIGTERM from kill or a
// shutdown) taken as a request instead: while one exists they no longer end
// the process; its destructor puts back what was there before. The handler
// itself only records the request, and a thread of this object calls wake,
// so wake may do what it likes. One at a time in a process.
class StopRequests {
public:
    // wake: called on this object's thread when a request came.
    explicit StopRequests(std::function<void()> wake);
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    // The number of the first request's signal (SIGINT 2, SIGTERM 15), by
    // which the shell's exit code is 128 + it; 0 while none came.
    int received() const;

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

// A program started by this one: a process id here, a process HANDLE on
// Windows.
enum class ChildId : std::intptr_t { none = -1 };

// Starts program with arguments, its standard input and output both the
// other end of channel (a connected pair of sockets; Windows: a named pipe
// opened for both directions), its standard error discarded, and this
// process's environment with extraEnvironment ("NAME=value") put over it, so
// a library the program loads reads them before its first instruction.
// (posix_spawn; Windows: CreateProcessW with STARTUPINFO's handles and an
// environment block.)
std::optional<Failure> startChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& extraEnvironment, ChildId& child,
                                  FileHandle& channel);
// Ends the child at once (SIGKILL; Windows: TerminateProcess). Safe to call
// again until it is reaped; ChildId::none is left alone.
void killChild(ChildId child);
// The processor time the child has used so far, its own and the system's on
// its behalf (Linux: utime + stime of /proc/<pid>/stat; Windows:
// GetProcessTimes); nothing once it is gone or where the system does not say.
std::optional<std::chrono::milliseconds> processorTimeOf(ChildId child);
// Waits for the child to end and lets go of what the system keeps of it
// (waitpid; Windows: WaitForSingleObject and CloseHandle).
void reapChild(ChildId child);
// All of data into the channel; a peer that is gone is a failure, never a
// signal (MSG_NOSIGNAL; Windows: WriteFile).
std::optional<Failure> sendAll(FileHandle channel, std::string_view data);
// What has arrived, at least one byte, waiting for it; received 0 at the
// end: the peer is gone, or endChannel was called (recv; Windows: ReadFile).
std::optional<Failure> receiveSome(FileHandle channel, void* data, std::size_t size, std::size_t& received);
// Ends both directions of the channel, so a receive waiting on another
// thread returns at once with the end (shutdown; Windows: CancelIoEx).
void endChannel(FileHandle channel);
// The running program's own file (/proc/self/exe; Windows: GetModuleFileNameW).
std::filesystem::path thisProgram();
// The standard output moved to a handle of its own, the standard output
// itself then going where the standard error goes, so nothing a library
// prints reaches what is written to the handle (dup and dup2; Windows:
// GetStdHandle and SetStdHandle).
FileHandle takeStandardOutput();
// Puts this process at the lowest CPU priority, so it takes only time nobody
// else wants (setpriority 19 and, on Linux, SCHED_IDLE; Windows:
// IDLE_PRIORITY_CLASS).
void lowestPriorityForThisProcess();
// How many threads of the whole machine run or wait to run at this moment,
// the caller's included (Linux: the fourth field of /proc/loadavg); nothing
// where the system does not say.
std::optional<int> runnableThreads();

}  // namespace pagiro
