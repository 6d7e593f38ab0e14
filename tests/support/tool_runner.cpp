#include "support/tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvand-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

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

ToolProcess startTool(const ScratchDir& dir, const std::vector<std::string>& args,
                      const std::function<void()>& inChild) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        if (inChild) inChild();
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(KORVAND_BINARY));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(KORVAND_BINARY, argv.data());
        _exit(127);
    }
    close(fds[1]);
    return ToolProcess{pid, fds[0]};
}

std::vector<ToolResult> finishTools(std::vector<ToolProcess>& processes) {
    std::vector<ToolResult> results(processes.size());
    std::vector<pollfd> open;
    std::vector<size_t> which;
    for (size_t i = 0; i < processes.size(); ++i) {
        results[i].processId = processes[i].processId;
        open.push_back({processes[i].outputPipe, POLLIN, 0});
        which.push_back(i);
    }
    char buffer[4096];
    while (!open.empty()) {
        if (poll(open.data(), open.size(), -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (size_t k = open.size(); k-- > 0;) {
            if (open[k].revents == 0) continue;
            ssize_t got = ::read(open[k].fd, buffer, sizeof buffer);
            if (got > 0) {
                results[which[k]].output.append(buffer, static_cast<size_t>(got));
                continue;
            }
            close(open[k].fd);
            processes[which[k]].outputPipe = -1;
            open.erase(open.begin() + static_cast<long>(k));
            which.erase(which.begin() + static_cast<long>(k));
        }
    }
    for (size_t i = 0; i < processes.size(); ++i) {
        int status = 0;
        waitpid(static_cast<pid_t>(processes[i].processId), &status, 0);
        results[i].status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return results;
}

ToolResult finishTool(ToolProcess& process) {
    std::vector<ToolProcess> one = {process};
    ToolResult result = finishTools(one)[0];
    process = one[0];
    return result;
}

ToolResult runTool(const ScratchDir& dir, const std::vector<std::string>& args,
                   const std::function<void()>& inChild) {
    ToolProcess process = startTool(dir, args, inChild);
    return finishTool(process);
}

std::vector<std::string> filesStartingWith(const std::filesystem::path& dir,
                                           const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
}

std::string maskTimestamp(const std::string& listing) {
    static const std::regex stamp(R"(disassembly - \d\d/\d\d/\d{4} \d\d:\d\d:\d\d [AP]M\r\n)");
    return std::regex_replace(listing, stamp, "disassembly - <time>\r\n",
                              std::regex_constants::format_first_only);
}

std::string crlfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}
