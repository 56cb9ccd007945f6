// zel-presets: the preset compiler.
//   zel-presets [--shared TREE] SOURCE.xml BLOCK   compiles a preset source into one block
//   zel-presets [--shared TREE] --dump BLOCK [OUT] prints a block back as a source
// TREE is the compiled "SharedData.xml" whose parameter definitions check
// the values (default: this build's). Exits with 1 and the error's text on
// standard error ("SOURCE:LINE: reason" for a refused source); BLOCK is
// written through a temporary file, so a failed run leaves it as it was. A
// dump is compiled again before it is printed and must give the block's own
// bytes.

#include "CPresetDefinitions.h"
#include "CPresetDump.h"
#include "CPresetSource.h"

#include "Core/CBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "common/ToolFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace zel;

namespace {

int usage()
{
    std::fputs("usage: zel-presets [--shared TREE] SOURCE.xml BLOCK\n"
               "       zel-presets [--shared TREE] --dump BLOCK [OUT.xml]\n",
               stderr);
    return 2;
}

CError* packBlock(uint32_t id, const CBuffer& payload, CBuffer& block)
{
    CWriteSeqBuffer out;
    if (CError* error = out.writeCompressedData(payload, id))
        return CError::add(error, ZEL_HERE);
    out.detachData(block);
    return nullptr;
}

int compile(const CPresetDefinitions& definitions, const std::string& sourcePath, const std::string& blockPath)
{
    std::string xml;
    if (CError* e = tools::readWholeFile(sourcePath, xml))
        return tools::reportError(e);
    uint32_t id = 0;
    CBuffer payload;
    if (CError* e = CPresetSource::compile(xml, sourcePath, definitions, id, payload))
        return tools::reportError(e);
    CBuffer block;
    if (CError* e = packBlock(id, payload, block))
        return tools::reportError(e);
    if (CError* e = tools::writeWholeFile(blockPath, block.data(), block.size()))
        return tools::reportError(e);
    return 0;
}

// The identifier and unpacked payload of a block file.
CError* readBlock(const std::string& path, uint32_t& id, CBuffer& payload)
{
    std::string bytes;
    if (CError* e = tools::readWholeFile(path, bytes))
        return e;
    if (bytes.size() < 4 || bytes.size() > 0x7FFFFFFFu)
        return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_zelpresets_block %1: no compressed block.",
                           CString::fromUtf8(path));
    std::memcpy(&id, bytes.data(), 4); // the identifier is stored first letter first
    CMemoryReader in(bytes.data(), uint32_t(bytes.size()));
    if (CError* e = in.readCompressedData(payload, id))
        return CError::add(e, ZEL_HERE, CString::fromUtf8(path));
    if (in.getRemaining() != 0)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_zelpresets_trailing %1: bytes follow the compressed block.",
                           CString::fromUtf8(path));
    return nullptr;
}

int dump(const CPresetDefinitions& definitions, const std::string& blockPath, const char* outPath)
{
    uint32_t id = 0;
    CBuffer payload;
    if (CError* e = readBlock(blockPath, id, payload))
        return tools::reportError(e);
    std::string xml;
    if (CError* e = CPresetDump::dump(id, payload, definitions, xml))
        return tools::reportError(e);
    // The dump must stand for the block: compiled again, it gives its bytes.
    uint32_t againId = 0;
    CBuffer again;
    if (CError* e = CPresetSource::compile(xml, "(dump of " + blockPath + ")", definitions, againId, again))
        return tools::reportError(e);
    if (againId != id || !(again == payload))
        return tools::reportError(CError::add(nullptr, ZEL_HERE, CString::empty(),
                                              "@zelstr_zelpresets_dump %1: the dump compiles to other bytes.",
                                              CString::fromUtf8(blockPath)));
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
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string sharedTree = ZEL_PRESETS_SHARED_TREE;
    if (args.size() >= 2 && args[0] == "--shared") {
        sharedTree = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    const bool isDump = !args.empty() && args[0] == "--dump";
    if (isDump ? (args.size() < 2 || args.size() > 3) : (args.size() != 2 || args[0].rfind('-', 0) == 0))
        return usage();

    CPresetDefinitions definitions;
    if (CError* e = definitions.load(sharedTree))
        return tools::reportError(e);
    if (isDump)
        return dump(definitions, args[1], args.size() == 3 ? args[2].c_str() : nullptr);
    return compile(definitions, args[0], args[1]);
}
