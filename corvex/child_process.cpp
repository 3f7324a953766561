/*
 * Starts a program directly through posix_spawn, with no shell. Its stdout and stderr are appended
 * to files, its stdin reads /dev/null, and it gets its own working folder and only the requested
 * environment. The call then blocks until the program ends and turns the wait status into one
 * integer.
 */
#include "corvex/child_process.h"

#include "common/errors.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvex {
namespace {

// Builds the null-terminated char* array posix_spawn expects, pointing into the buffers of texts;
// texts must stay alive and unchanged until the spawn returns.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Releases the spawn attributes however the start ends.
struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

int open_for_append(const std::filesystem::path& path) {
    // O_CLOEXEC keeps this descriptor out of the child; only the dup2 copies on standard output
    // and error stay open there. O_APPEND makes repeated runs add to the same file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        throw selkora::IoError(std::string(std::strerror(errno)) + ": " + path.string());
    return fd;
}

} // namespace

int run_child_process(const ChildProcessRequest& request) {
    const int output = open_for_append(request.output_file);
    // With no error file, both streams share one descriptor and interleave in the output file.
    const int error_output =
        request.error_file.empty() ? output : open_for_append(request.error_file);
    FileActions files;
    posix_spawn_file_actions_adddup2(&files.actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files.actions, error_output, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The directory change happens in the child only, so the parent's working folder is unchanged.
    posix_spawn_file_actions_addchdir_np(&files.actions, request.working_folder.c_str());

    std::vector<std::string> argv_texts{request.program.string()};
    argv_texts.insert(argv_texts.end(), request.arguments.begin(), request.arguments.end());
    std::vector<std::string> env_texts;
    for (const auto& [name, value] : request.environment)
        env_texts.push_back(name + "=" + value);
    const auto argv = pointers(argv_texts);
    const auto envp = pointers(env_texts);

    pid_t pid = 0;
    // posix_spawn, not posix_spawnp, so program is never searched for on PATH.
    const int error = posix_spawn(&pid, request.program.c_str(), &files.actions, nullptr,
                                  argv.data(), envp.data());
    ::close(output);
    if (error_output != output)
        ::close(error_output);
    if (error != 0)
        throw selkora::IoError(std::string(std::strerror(error)) + ": " + request.program.string());
    int status = 0;
    // The wait is retried when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            throw selkora::IoError(std::string(std::strerror(errno)) + ": waiting for " +
                                   request.program.string());
    // A death by signal maps to 128 plus the signal number; SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace corvex
