/*
 * Serialises a record into memory, then stores it as one compressed block under a four-character
 * id; presets and banks share that path and differ in record and id. The byte helpers load a whole
 * file and replace one, so a test can alter a good file in between.
 */
#pragma once
// Preset ("cpf") and bank ("cbf") files written as our writers write them:
// one zlib block holding the record; and a file's bytes, to damage them.

#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Core/CCompressedBlock.h"
#include "Core/CFileWriter.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/ZelTest.h"

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace zel::test {

// The array bound makes the id a literal of exactly four characters plus its terminator.
template <typename Record>
void writeBlockFile(const std::string& path, const Record& record, const char (&id)[5])
{
    CWriteSeqBuffer payload;
    ASSERT_OK(record.write(payload));
    CBuffer bytes;
    payload.detachData(bytes);
    CFileWriter out;
    ASSERT_OK(out.open(CString(path.c_str()), false));
    ASSERT_OK(out.writeCompressedData(bytes, blockId(id)));
    ASSERT_OK(out.close());
}

inline void writePresetFile(const std::string& path, const char* name)
{
    CAudioPreset preset;
    preset.name = CString(name);
    // The explicit length 2 keeps the literal's terminating zero out of the value.
    preset.values.set(CString("gain"), CBuffer(reinterpret_cast<const uint8_t*>("\x01\x02"), 2));
    writeBlockFile(path, preset, "aprs");
}

inline void writeBankFile(const std::string& path, const char* name, std::initializer_list<const char*> presets)
{
    CAudioPresetBank bank;
    bank.name = CString(name);
    for (const char* presetName : presets)
        bank.addPreset()->name = CString(presetName);
    writeBlockFile(path, bank, "abnk");
}

inline std::vector<char> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators skip no whitespace; a file that cannot be opened gives an empty
    // vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFileBytes(const std::string& path, const std::vector<char>& bytes)
{
    // Opening truncates an existing file, and the temporary stream closes it before the function
    // returns.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace zel::test
