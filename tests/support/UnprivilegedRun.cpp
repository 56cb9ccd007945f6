#include "support/UnprivilegedRun.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zel::test {

namespace {

// Set in the child's environment.
constexpr char kChildVariable[] = "ZEL_TEST_UNPRIVILEGED_CHILD";
// The child's folder for the files it leaves (`outputFolder`).
constexpr char kOutputVariable[] = "ZEL_TEST_UNPRIVILEGED_OUTPUT";
// The child's copies of the data folders it cannot reach (`inputFolder`).
constexpr char kInputVariable[] = "ZEL_TEST_UNPRIVILEGED_INPUT";

// The folders the tests of this process named as theirs for files they
// leave: the child's files are copied back into them.
std::vector<std::string>& outputFolders()
{
    static std::vector<std::string> folders;
    return folders;
}

// Copies the child's files (`<folder name>/<file>` below `from`) into the
// folders they were meant for.
void copyBack(const std::string& from)
{
    for (size_t i = 0; i < outputFolders().size(); ++i) {
        const std::string mine = from + "/" + std::to_string(i);
        DIR* d = ::opendir(mine.c_str());
        if (d == nullptr)
            continue;
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            std::ofstream(outputFolders()[i] + "/" + e->d_name, std::ios::binary | std::ios::trunc)
                    << readWholeFile(mine + "/" + e->d_name);
        }
        ::closedir(d);
    }
}
// The child's answer when the system refused it the unprivileged user.
constexpr int kNotSwitchedExitCode = 125;


int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

// The variables the child must not take over: the parent's home and
// settings, its X authority file (root's own), and GoogleTest's output
// files and shards (the child runs one test, whichever shard this is).
bool inheritable(const char* entry)
{
    static const char* const dropped[] = {"HOME=", "XDG_CONFIG_HOME=", "XAUTHORITY=", "GTEST_OUTPUT=",
                                          "XML_OUTPUT_FILE=", "GTEST_SHARD_INDEX=", "GTEST_TOTAL_SHARDS=",
                                          "GTEST_SHARD_STATUS_FILE=", "GTEST_FILTER="};
    for (const char* name : dropped)
        if (std::strncmp(entry, name, std::strlen(name)) == 0 ||
            std::strncmp(entry, kOutputVariable, std::strlen(kOutputVariable)) == 0 ||
            std::strncmp(entry, kInputVariable, std::strlen(kInputVariable)) == 0)
            return false;
    return true;
}

// Copies root's X authority file into the child's home, for the passes on
// an X server; empty when there is none.
std::string copyXAuthority(const std::string& home)
{
    const char* from = std::getenv("XAUTHORITY");
    if (from == nullptr || *from == 0)
        return std::string();
    const std::string to = home + "/Xauthority";
    std::ofstream(to, std::ios::binary | std::ios::trunc) << readWholeFile(from);
    if (::chown(to.c_str(), kUnprivilegedId, kUnprivilegedId) != 0 || ::chmod(to.c_str(), 0600) != 0)
        return std::string();
    return to;
}

// Whether uid 65534 (in none of the owners' groups) can reach `path`:
// every folder on the way lets others pass.
bool othersReach(const std::string& path)
{
    std::string at = path;
    while (!at.empty()) {
        at = at.substr(0, at.find_last_of('/'));
        struct stat st {};
        if (::stat(at.empty() ? "/" : at.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
            return false;
    }
    return true;
}

// A copy of the file `from` at `to`, readable and executable by all.
bool copyFile(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    bool done = out >= 0;
    std::vector<char> buffer(1 << 20);
    while (done) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n <= 0) {
            done = n == 0;
            break;
        }
        done = ::write(out, buffer.data(), size_t(n)) == n;
    }
    ::close(in);
    if (out >= 0)
        done = ::close(out) == 0 && done;
    return done && ::chmod(to.c_str(), 0755) == 0;
}

// Copies the tree `from` into `to` (files readable by all).
bool copyTree(const std::string& from, const std::string& to)
{
    if (::mkdir(to.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    DIR* d = ::opendir(from.c_str());
    if (d == nullptr)
        return false;
    bool done = true;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (::stat((from + "/" + name).c_str(), &st) != 0)
            continue;
        done = (S_ISDIR(st.st_mode) ? copyTree(from + "/" + name, to + "/" + name)
                                    : copyFile(from + "/" + name, to + "/" + name)) &&
            done;
    }
    ::closedir(d);
    return done;
}

// The name a folder's copy has among the child's inputs.
std::string inputName(const std::string& folder)
{
    std::string name = folder;
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// The folders the tests of this process read their data from.
std::vector<std::string>& inputFolders()
{
    static std::vector<std::string> folders;
    return folders;
}

} // namespace

std::string inputFolder(const std::string& folder)
{
    std::vector<std::string>& folders = inputFolders();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
        folders.push_back(folder);
    const char* child = std::getenv(kInputVariable);
    if (child == nullptr)
        return folder;
    const std::string copy = std::string(child) + "/" + inputName(folder);
    struct stat st {};
    return ::stat(copy.c_str(), &st) == 0 ? copy : folder;
}

std::string outputFolder(const std::string& folder)
{
    std::vector<std::string>& folders = outputFolders();
    size_t index = std::find(folders.begin(), folders.end(), folder) - folders.begin();
    if (index == folders.size())
        folders.push_back(folder);
    const char* child = std::getenv(kOutputVariable);
    if (child == nullptr)
        return folder;
    const std::string mine = std::string(child) + "/" + std::to_string(index);
    ::mkdir(mine.c_str(), 0755);
    return mine;
}

bool permissionsHold()
{
    return ::geteuid() != 0;
}

CChildRun rerunUnprivileged()
{
    CChildRun run;
    if (std::getenv(kChildVariable) != nullptr || ::geteuid() != 0)
        return run;
    run.ran = true;
    const std::string filter = currentTestFilter();
    const std::string exe = testProgramPath();
    if (exe.empty())
        return run;
    char pattern[] = "/tmp/zel-unprivileged-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        ADD_FAILURE() << "no folder for the unprivileged run (error " << errno << ")";
        return run;
    }
    const std::string home = pattern;
    const std::string outputPath = home + "/output";
    const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (output < 0 || ::chown(home.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) {
        const int error = errno;
        // A user namespace that maps root alone has no other user.
        if (output >= 0 && error == EINVAL) {
            run.skipped = true;
            run.skipReason = "no unprivileged user to run as: uid " + std::to_string(kUnprivilegedId) +
                " is not mapped here (error 22)";
        } else {
            ADD_FAILURE() << "the unprivileged run's folder cannot be prepared (error " << error << ")";
        }
        if (output >= 0)
            ::close(output);
        ::nftw(home.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
        return run;
    }
    // A clone in a folder the unprivileged user cannot enter (root's home)
    // keeps the program and its data out of the child's reach: it runs a
    // link to the program (a copy across file systems) in its own folder,
    // and reads copies of the data folders it cannot reach.
    std::string program = exe;
    if (!othersReach(program)) {
        program = home + program.substr(program.find_last_of('/'));
        if (::link(exe.c_str(), program.c_str()) != 0 && !copyFile(exe, program)) {
            ADD_FAILURE() << "the test program cannot be put where uid " << kUnprivilegedId << " reaches it (error "
                          << errno << ")";
            ::close(output);
            ::nftw(home.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
            return run;
        }
    }
    const std::string inputs = home + "/inputs";
    if (::mkdir(inputs.c_str(), 0755) != 0)
        ADD_FAILURE() << "no folder for the child's data (error " << errno << ")";
    for (const std::string& folder : inputFolders())
        if (!othersReach(folder + "/") && !copyTree(folder, inputs + "/" + inputName(folder)))
            ADD_FAILURE() << "the data folder " << folder << " cannot be copied where uid " << kUnprivilegedId
                          << " reaches it";

    // Everything the child needs is made before the fork: between the fork
    // and the exec it only calls what is safe in a copy of a process with
    // threads.
    const std::string outputs = home + "/files";
    if (::mkdir(outputs.c_str(), 0755) != 0 || ::chown(outputs.c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
        ADD_FAILURE() << "no folder for the child's files (error " << errno << ")";
    std::vector<std::string> added = {std::string(kChildVariable) + "=1", "HOME=" + home,
                                      std::string(kOutputVariable) + "=" + outputs,
                                      std::string(kInputVariable) + "=" + inputs};
    if (const std::string xauthority = copyXAuthority(home); !xauthority.empty())
        added.push_back("XAUTHORITY=" + xauthority);
    std::vector<std::string> environment = childEnvironment(inheritable, added);
    const std::vector<char*> envp = execArray(environment);
    std::vector<std::string> arguments = {program, filter, "--gtest_color=no"};
    const std::vector<char*> argv = execArray(arguments);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 ||
            ::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0)
            ::_exit(kNotSwitchedExitCode);
        if (::chdir(home.c_str()) != 0)
            ::_exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(output);
    int status = 0;
    if (pid < 0) {
        ADD_FAILURE() << "no child process for the unprivileged run (error " << errno << ")";
    } else {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code == kNotSwitchedExitCode) {
            run.skipped = true;
            run.skipReason = "no unprivileged user to run as: uid " + std::to_string(kUnprivilegedId) +
                " cannot be taken here";
        } else if (code == 126 || code == 127) {
            ADD_FAILURE() << "the test could not be run as uid " << kUnprivilegedId << " (" << childEnding(status)
                          << "; 126: its folder not entered, 127: the program not executed)";
        } else {
            takeChildOutcome(status, readWholeFile(outputPath), filter,
                             "as uid " + std::to_string(kUnprivilegedId) + " in a child process", run);
        }
    }
    copyBack(outputs);
    ::nftw(home.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return run;
}

} // namespace zel::test
