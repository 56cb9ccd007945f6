// zel-compile: the product-data compiler.
//   zel-compile SOURCE.xml TREE     compiles an XML source into a compiled tree
//   zel-compile --dump TREE [OUT]   prints a compiled tree back as XML source
// Exits with 1 and the error's text on standard error when it fails; a failed
// run leaves no output file behind.

#include "CTreeSource.h"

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

int report(CError* error)
{
    const std::string text = CError::getText(error).toStdString();
    std::fputs(text.c_str(), stderr);
    CError::release(error);
    return 1;
}

CError* ioError(const std::string& path, const char* what)
{
    return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_zelcompile_io %1: cannot be %2 (%3).",
                       CString::fromUtf8(path), CString(what), CString(std::strerror(errno)));
}

// Writes beside the target and renames, so that the target is either the
// complete new file or untouched.
CError* writeFile(const std::string& path, const void* data, size_t size)
{
    const std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr)
        return ioError(temp, "written");
    const bool ok = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !ok) {
        CError* e = ioError(temp, "written");
        std::remove(temp.c_str());
        return e;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        CError* e = ioError(path, "replaced");
        std::remove(temp.c_str());
        return e;
    }
    return nullptr;
}

int compile(const std::string& sourcePath, const std::string& outPath)
{
    CCompiledTree tree;
    if (CError* e = CTreeSource::readFile(sourcePath, tree))
        return report(e);
    std::vector<uint8_t> bytes;
    if (CError* e = tree.write(bytes))
        return report(e);
    if (CError* e = writeFile(outPath, bytes.data(), bytes.size()))
        return report(e);
    return 0;
}

int dump(const std::string& treePath, const char* outPath)
{
    std::ifstream in(treePath, std::ios::binary);
    if (!in)
        return report(ioError(treePath, "read"));
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return report(ioError(treePath, "read"));
    CCompiledTree tree;
    if (CError* e = tree.read(bytes.data(), bytes.size(), treePath))
        return report(e);
    std::string xml;
    if (CError* e = CTreeSource::format(tree, xml))
        return report(e);
    if (outPath != nullptr) {
        if (CError* e = writeFile(outPath, xml.data(), xml.size()))
            return report(e);
    } else if (std::fwrite(xml.data(), 1, xml.size(), stdout) != xml.size() || std::fflush(stdout) != 0) {
        return report(ioError("standard output", "written"));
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
