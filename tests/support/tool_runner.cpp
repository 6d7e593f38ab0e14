/*
 * Gives tests a throwaway folder, runs programs in it and tidies listings for comparison. A start
 * function makes a pipe, hands its write end to the child as standard output and returns the read
 * end in a ToolProcess; a finish function drains that pipe, closes it and only then waits for the
 * exit status. Each started process has to be finished exactly once, since finishing releases its
 * pipe and process. The system-dependent part exists twice, for Windows and for POSIX, with the
 * same function names, so the code after it is shared.
 */
#include "support/tool_runner.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

ScratchDir::ScratchDir() {
    // One generator serves all folders of the process. The process id is mixed into the seed so
    // that test processes running side by side draw different names even if the random device
    // gives them equal values.
    static std::mt19937_64 names(std::random_device{}() ^ static_cast<uint64_t>(testProcessId()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = std::filesystem::temp_directory_path() /
                                          ("korvand-test-" + std::to_string(names() % 1000000000));
        std::error_code error;
        // Returns false without an error when the folder already exists, so a name in use just
        // leads to the next draw and no folder is ever shared.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no scratch folder could be made");
}

// Gives the owner full rights on the folder again before removing it, since a test may have taken
// them away and the removal would then fail. Errors go into a variable because a destructor must
// not throw.
ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
    writeFile(path_ / name, bytes);
}

void ScratchDir::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    write(name, std::string(bytes.begin(), bytes.end()));
}

std::string ScratchDir::read(const std::string& name) const {
    std::ifstream file(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool ScratchDir::exists(const std::string& name) const {
    return std::filesystem::exists(path_ / name);
}

#ifdef _WIN32

namespace {

// One argument as the Windows command line carries it: quoted, with backslashes doubled
// where a quote follows them.
std::string quoted(const std::string& argument) {
    std::string text = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only in front of a quote. With one backslash before a
        // quote, 2 * 1 + 1 = 3 are written and then the quote, which reads back as one backslash
        // and a literal quote; before another character the one is written as it is.
        text.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        text += c;
    }
    // The closing quote follows, so backslashes at the end are doubled: an argument ending in one
    // gets two, and the quote still ends the argument.
    text.append(2 * backslashes, '\\');
    return text + "\"";
}

} // namespace

ToolProcess startProgram(const ScratchDir& dir, const std::string& program,
                         const std::vector<std::string>& args, const std::function<void()>& inChild) {
    if (inChild) throw std::logic_error("no child hook on Windows");
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) throw std::runtime_error("pipe failed");
    // The pipe was made with both ends inheritable; the child needs only the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    std::string commandLine = quoted(program);
    for (const std::string& arg : args) commandLine += " " + quoted(arg);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started = {};
    std::string folder = dir.path().string();
    // Under Wine a start now and then fails for a moment (seen once in some thousands of
    // starts in a loaded CI run): it is tried again a few times before the test fails.
    constexpr int START_TRIES = 5;
    bool ok = false;
    DWORD error = 0;
    for (int attempt = 0; attempt < START_TRIES && !ok; ++attempt) {
        // The waits grow: 100, 200, 300 and 400 ms, one second in all before the last try.
        if (attempt > 0) Sleep(100 * attempt);
        ok = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                            folder.c_str(), &startup, &started);
        // Fetched at once, before the later CloseHandle calls can replace the error value.
        if (!ok) error = GetLastError();
    }
    // The parent's copy has to go on success too: while any write end is open, drain never sees
    // the end of the output.
    CloseHandle(writeEnd);
    if (!ok) {
        CloseHandle(readEnd);
        throw std::runtime_error("the tool could not be started (error " + std::to_string(error) + ")");
    }
    // Only the process handle is needed later; waitFor closes it, and drain closes the read end.
    CloseHandle(started.hThread);
    return ToolProcess{static_cast<long>(started.dwProcessId), reinterpret_cast<intptr_t>(readEnd),
                       reinterpret_cast<intptr_t>(started.hProcess)};
}

namespace {

// Reads the pipe until it ends or holds `most` bytes, then closes it.
void drain(intptr_t pipe, std::string& output, size_t most) {
    char buffer[4096];
    DWORD got;
    // Each read asks for no more than is still wanted: with `most` at 5000, a full first read of
    // 4096 leaves at most 904 for the next.
    while (output.size() < most &&
           ReadFile(reinterpret_cast<HANDLE>(pipe), buffer,
                    static_cast<DWORD>(std::min(sizeof buffer, most - output.size())), &got, nullptr) &&
           got > 0)
        output.append(buffer, got);
    CloseHandle(reinterpret_cast<HANDLE>(pipe));
}

int waitFor(const ToolProcess& process) {
    HANDLE handle = reinterpret_cast<HANDLE>(process.process);
    WaitForSingleObject(handle, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(handle, &code);
    CloseHandle(handle);
    return static_cast<int>(code);
}

} // namespace

long testProcessId() {
    return _getpid();
}

bool underWine() {
    HMODULE system = GetModuleHandleA("ntdll.dll");
    return system && GetProcAddress(system, "wine_get_version");
}

#else

ToolProcess startProgram(const ScratchDir& dir, const std::string& program,
                         const std::vector<std::string>& args, const std::function<void()>& inChild) {
    int fds[2];
    // Close-on-exec keeps both ends out of programs started by other runs; a stray write end there
    // would hold back the end of this output.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Everything the child needs is made before the fork: other threads of the test (that
    // drain other runs' output) may hold the allocator's lock at the moment of the fork, and
    // the child would wait for it for ever.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string folder = dir.path().string();
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The copy made by dup2 does not carry the close-on-exec flag, so standard output survives
        // the exec.
        dup2(fds[1], STDOUT_FILENO);
        if (chdir(folder.c_str()) != 0) _exit(127);
        // Runs after the fork and inside the run's folder, so the warning above about the
        // allocator's lock holds for the hook as well.
        if (inChild) inChild();
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
        // from the test process.
        _exit(127);
    }
    // Without this the parent would itself keep the pipe open, and drain would wait for ever.
    close(fds[1]);
    return ToolProcess{pid, fds[0]};
}

namespace {

// Reads the pipe until it ends or holds `most` bytes, then closes it.
void drain(intptr_t pipe, std::string& output, size_t most) {
    char buffer[4096];
    ssize_t got;
    while (output.size() < most &&
           (got = ::read(static_cast<int>(pipe), buffer, std::min(sizeof buffer, most - output.size()))) > 0)
        output.append(buffer, static_cast<size_t>(got));
    close(static_cast<int>(pipe));
}

int waitFor(const ToolProcess& process) {
    int status = 0;
    waitpid(static_cast<pid_t>(process.processId), &status, 0);
    // A child that exits with 3 gives 3; one ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

long testProcessId() {
    return static_cast<long>(getpid());
}

bool underWine() {
    return false;
}

#endif

ToolProcess startTool(const ScratchDir& dir, const std::vector<std::string>& args,
                      const std::function<void()>& inChild) {
    return startProgram(dir, KORVAND_BINARY, args, inChild);
}

ToolResult runProgram(const ScratchDir& dir, const std::string& program, const std::vector<std::string>& args) {
    ToolProcess process = startProgram(dir, program, args, nullptr);
    return finishTool(process);
}

std::vector<ToolResult> finishTools(std::vector<ToolProcess>& processes) {
    // Sized before the threads start, because each reader holds a reference to its own element's
    // output and the vector must not reallocate.
    std::vector<ToolResult> results(processes.size());
    std::vector<std::thread> readers;
    for (size_t i = 0; i < processes.size(); ++i) {
        results[i].processId = processes[i].processId;
        readers.emplace_back(drain, processes[i].outputPipe, std::ref(results[i].output), SIZE_MAX);
    }
    // All output is read before any wait: a child blocked on a full pipe would never exit.
    for (std::thread& reader : readers) reader.join();
    for (size_t i = 0; i < processes.size(); ++i) {
        processes[i].outputPipe = -1;
        results[i].status = waitFor(processes[i]);
    }
    return results;
}

ToolResult finishTool(ToolProcess& process) {
    std::vector<ToolProcess> one = {process};
    ToolResult result = finishTools(one)[0];
    // finishTools worked on a copy; this brings the cleared pipe back to the caller.
    process = one[0];
    return result;
}

ToolResult finishToolClosingOutput(ToolProcess& process, size_t most) {
    ToolResult result;
    result.processId = process.processId;
    // Closing the pipe early makes the tool's later writes fail. On POSIX that raises SIGPIPE, and
    // a tool ended by it shows status -1.
    drain(process.outputPipe, result.output, most);
    process.outputPipe = -1;
    result.status = waitFor(process);
    return result;
}

ToolResult runTool(const ScratchDir& dir, const std::vector<std::string>& args,
                   const std::function<void()>& inChild) {
    ToolProcess process = startTool(dir, args, inChild);
    return finishTool(process);
}

bool makeSymlink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    // Checks the result too, so a call that reports success but leaves something other than a link
    // counts as none made.
    return !error && std::filesystem::is_symlink(link, error);
}

std::vector<std::string> filesStartingWith(const std::filesystem::path& dir,
                                           const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error variable a folder that can't be opened yields an empty list instead of an
    // exception. The names come in no particular order.
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
}

std::string maskTimestamp(const std::string& listing) {
    static const std::regex stamp(R"(disassembly - \d\d/\d\d/\d{4} \d\d:\d\d:\d\d [AP]M\r\n)");
    // Only the first match is replaced, so a later line with the same wording stays as it is.
    return std::regex_replace(listing, stamp, "disassembly - <time>\r\n",
                              std::regex_constants::format_first_only);
}

std::string withoutRecordLine(const std::string& listing) {
    const size_t second = listing.find("\r\n");
    // Text without a line end, or whose second line does not start with ".opt ", comes back
    // unchanged.
    if (second == std::string::npos || listing.compare(second + 2, 5, ".opt ") != 0) return listing;
    const size_t third = listing.find("\r\n", second + 2);
    // For "T\r\n.opt x\r\nB" `second` is 1 and `third` is 9, so the first 3 characters and the
    // text from 11 on are joined to "T\r\nB".
    return listing.substr(0, second + 2) + (third == std::string::npos ? "" : listing.substr(third + 2));
}

std::string crlfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}
