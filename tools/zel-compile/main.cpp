// zel-compile: the product-data compiler.
//   zel-compile SOURCE.xml TREE     compiles an XML source into a compiled tree
//   zel-compile --dump TREE [OUT]   prints a compiled tree back as XML source
// Exits with 1 and the error's text on standard error when it fails; a failed
// run leaves no output file behind.

#include "CTreeSource.h"
#include "common/ToolFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace zel;

namespace {

int usage()
{
    std::fputs("usage: zel-compile SOURCE.xml TREE\n"
               "       zel-compile --dump TREE [OUT.xml]\n",
               stderr);
    return 2;
}

int compile(const std::string& sourcePath, const std::string& outPath)
{
    CCompiledTree tree;
    if (CError* e = CTreeSource::readFile(sourcePath, tree))
        return tools::reportError(e);
    std::vector<uint8_t> bytes;
    if (CError* e = tree.write(bytes))
        return tools::reportError(e);
    if (CError* e = tools::writeWholeFile(outPath, bytes.data(), bytes.size()))
        return tools::reportError(e);
    return 0;
}

int dump(const std::string& treePath, const char* outPath)
{
    std::string bytes;
    if (CError* e = tools::readWholeFile(treePath, bytes))
        return tools::reportError(e);
    CCompiledTree tree;
    if (CError* e = tree.read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), treePath))
        return tools::reportError(e);
    std::string xml;
    if (CError* e = CTreeSource::format(tree, xml))
        return tools::reportError(e);
    if (outPath != nullptr) {
        if (CError* e = tools::writeWholeFile(outPath, xml.data(), xml.size()))
            return tools::reportError(e);
    } else if (std::fwrite(xml.data(), 1, xml.size(), stdout) != xml.size() || std::fflush(stdout) != 0) {
        return tools::reportError(tools::ioError("standard output", "written"));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int rc = 0;
    if (argc >= 3 && argc <= 4 && std::strcmp(argv[1], "--dump") == 0)
        rc = dump(argv[2], argc == 4 ? argv[3] : nullptr);
    else if (argc == 3 && argv[1][0] != '-')
        rc = compile(argv[1], argv[2]);
    else
        rc = usage();
    return rc;
}
