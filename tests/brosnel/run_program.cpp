/*
 * Runs the brosnel build as a child process. The parent builds argv, forks and waits. The child
 * sends stdout and stderr to two hidden files in the folder, changes into the folder and execs the
 * program. The parent then reads both files into the result and deletes them, so the folder keeps
 * only what the program itself wrote.
 */
#include "run_program.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace brosnel_test {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

ProgramResult run_brosnel_program(const std::filesystem::path& folder,
                                  const std::vector<std::string>& arguments) {
    const std::string program = std::string(SELKORA_BIN_DIR) + "/brosnel";
    const std::string out_path = (folder / ".brosnel-stdout").string();
    const std::string err_path = (folder / ".brosnel-stderr").string();
    std::vector<std::string> argv_text{"Brosnel"};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    // These pointers point into argv_text, which is not changed after this loop and lives until
    // execv in the child.
    std::vector<char*> argv;
    for (std::string& argument : argv_text) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        // Both files are opened before chdir, so a relative folder still resolves against the
        // caller's working directory.
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || chdir(folder.c_str()) != 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0) {
            // Exit code 126 marks a failed setup and 127 a failed exec; the parent sees each as an
            // ordinary exit code.
            _exit(126);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ProgramResult result;
    // A child ended by a signal gives -1.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return result;
}

} // namespace brosnel_test
