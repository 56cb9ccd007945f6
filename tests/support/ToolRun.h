#pragma once
// Running the project's command-line tools from a test, and reading the
// files they write.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace zel::test {

// The test program's temporary home folder (TestMain.cpp sets HOME).
inline std::string home()
{
    return std::getenv("HOME");
}

// The whole content of a file ("" when it cannot be read).
inline std::string readFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ToolRun {
    int status = -1; // the exit status; -1 when the tool did not exit normally
    std::string out; // standard output
    std::string err; // standard error
};

// Runs `tool args` through the shell in the folder `dir` (which must exist);
// the tool's output goes through two files in that folder. `args` is passed
// as it is, so quote what needs quoting.
inline ToolRun runTool(const std::string& dir, const std::string& tool, const std::string& args)
{
    const std::string outPath = dir + "/.tool-stdout";
    const std::string errPath = dir + "/.tool-stderr";
    const std::string cmd = "cd '" + dir + "' && '" + tool + "' " + args + " >'" + outPath + "' 2>'" + errPath + "'";
    const int status = std::system(cmd.c_str());
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFileText(outPath);
    run.err = readFileText(errPath);
    return run;
}

} // namespace zel::test
