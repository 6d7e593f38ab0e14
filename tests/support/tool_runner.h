// Runs the real korvand binary in a scratch directory and captures what it prints.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A fresh directory under the system's temp folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    static void writeFile(const std::filesystem::path& path, const std::string& bytes);
    void write(const std::string& name, const std::string& bytes) const;
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::string read(const std::string& name) const; // the whole file; "" when missing
    bool exists(const std::string& name) const;

private:
    std::filesystem::path path_;
};

struct ToolResult {
    int status = -1;    // exit status, or -1 when the tool did not exit normally
    std::string output; // everything it wrote to standard output
    long processId = 0; // the run's process id (it names the run's temporary file)
};

// A tool process started and not yet waited for (the system's handles as numbers).
struct ToolProcess {
    long processId = 0;
    intptr_t outputPipe = -1;
    intptr_t process = -1; // Windows: the process handle
};

// Runs korvand with these arguments in `dir`. `inChild` runs in the child process just
// before the tool starts (to set a resource limit, say); POSIX only, since Windows starts
// a process without a moment of its own in between.
ToolResult runTool(const ScratchDir& dir, const std::vector<std::string>& args,
                   const std::function<void()>& inChild = nullptr);

// Runs another program (named with its path) with these arguments in `dir`, the same way.
ToolResult runProgram(const ScratchDir& dir, const std::string& program, const std::vector<std::string>& args);

// The same in two halves, so that several runs can go on at once. finishTools drains
// every run's output as it comes (a thread for each), since a run may wait for another
// that is still printing.
ToolProcess startTool(const ScratchDir& dir, const std::vector<std::string>& args,
                      const std::function<void()>& inChild = nullptr);
ToolResult finishTool(ToolProcess& process);
ToolProcess startProgram(const ScratchDir& dir, const std::string& program,
                         const std::vector<std::string>& args, const std::function<void()>& inChild);
std::vector<ToolResult> finishTools(std::vector<ToolProcess>& processes);

// Reads the run's output only until it has `most` bytes (or the run ends), then closes the
// pipe, as a pager quit early or `| head` does, and waits for the run to end: `output` is
// what was read.
ToolResult finishToolClosingOutput(ToolProcess& process, size_t most);

// The test process's own id.
long testProcessId();

// Whether the tests run under Wine, whose system calls do not all behave as Windows's.
bool underWine();

// Makes `link` a symbolic link to `target`; false where the system (or its settings) makes
// none, so that the test can say so and skip.
bool makeSymlink(const std::filesystem::path& target, const std::filesystem::path& link);
constexpr const char* NO_SYMLINKS = "this system makes no symbolic links here";

// The names of the files in `dir` that start with `prefix` (left-over temporary files, say).
std::vector<std::string> filesStartingWith(const std::filesystem::path& dir,
                                           const std::string& prefix);

// The listing with the date and time of its title line replaced by "<time>".
std::string maskTimestamp(const std::string& listing);

// The listing without the line below its title that records the run's options (when it
// has one), for comparing the listings of runs that name the same things in other ways.
std::string withoutRecordLine(const std::string& listing);

// Lines joined with CR LF after each, as the tool writes them.
std::string crlfLines(const std::vector<std::string>& lines);
