// zel-block: packs a file into one compressed block, or unpacks one.
//   zel-block pack   --id XXXX IN OUT    zlib block with identifier XXXX
//   zel-block unpack --id XXXX IN OUT
//   zel-block pack   --krun [--id XXXX] IN OUT   KRUN block (identifier "adat"
//   zel-block unpack --krun [--id XXXX] IN OUT   unless given)
// An identifier is four ASCII letters, or "0" for four zero bytes (the KRUN
// blocks inside image sets and fonts). Exits with 1 and the error's text on
// standard error when a block cannot be read or a file cannot be read or
// written; with 2 on a wrong command line. OUT is replaced only by a complete
// result.

#include "Core/CBuffer.h"
#include "Core/CCompressedBlock.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"
#include "common/ToolFiles.h"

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
    std::fputs("usage: zel-block pack|unpack --id XXXX IN OUT\n"
               "       zel-block pack|unpack --krun [--id XXXX] IN OUT\n"
               "XXXX: four ASCII letters, or 0 for four zero bytes; KRUN blocks default to adat.\n",
               stderr);
    return 2;
}

bool parseId(const std::string& text, uint32_t& id)
{
    if (text == "0") {
        id = 0;
        return true;
    }
    if (text.size() != 4)
        return false;
    id = 0;
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[size_t(i)]);
        if (c < 0x20 || c > 0x7E)
            return false;
        id |= uint32_t(c) << (8 * i);
    }
    return true;
}

CError* readFile(const std::string& path, CBuffer& out)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes;
    if (in)
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in && !in.eof())
        return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_zelblock_read Unable to read file '%1'.",
                           CString::fromUtf8(path));
    if (bytes.size() > 0x7FFFFFFFu)
        return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_zelblock_size File '%1' is too large.",
                           CString::fromUtf8(path));
    out.assign(bytes.data(), uint32_t(bytes.size()));
    return nullptr;
}

CError* run(bool pack, bool krun, uint32_t id, const std::string& inPath, const std::string& outPath)
{
    CBuffer in;
    if (CError* error = readFile(inPath, in))
        return error;
    CBuffer result;
    if (pack) {
        CWriteSeqBuffer seq;
        CError* error = krun ? seq.writeCompressedDataKRUN(in, id) : seq.writeCompressedData(in, id);
        if (error != nullptr)
            return CError::add(error, ZEL_HERE);
        seq.detachData(result);
    } else {
        CMemoryReader reader(in.data(), in.size());
        CError* error = krun ? reader.readCompressedDataKRUN(result, id) : reader.readCompressedData(result, id);
        if (error != nullptr)
            return CError::add(error, ZEL_HERE);
    }
    return tools::writeWholeFile(outPath, result.data(), result.size());
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> positional;
    std::string idText;
    bool krun = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--krun") {
            krun = true;
        } else if (a == "--id") {
            if (++i >= argc)
                return usage();
            idText = argv[i];
        } else if (a.size() > 1 && a[0] == '-') {
            return usage();
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 3 || (positional[0] != "pack" && positional[0] != "unpack"))
        return usage();
    if (idText.empty()) {
        if (!krun)
            return usage();
        idText = "adat";
    }
    uint32_t id = 0;
    if (!parseId(idText, id)) {
        std::fprintf(stderr, "zel-block: '%s' is no block identifier (four ASCII letters or 0)\n", idText.c_str());
        return 2;
    }
    if (CError* error = run(positional[0] == "pack", krun, id, positional[1], positional[2]))
        return tools::reportError(error, "zel-block: ");
    return 0;
}
