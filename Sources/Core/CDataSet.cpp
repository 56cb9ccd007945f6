/*
 * Connects the concrete class's read and write to a resource, memory, a file or a buffer: each
 * method sets up the matching stream, hands it to that virtual call and passes its failure on with
 * the place added.
 */
#include "Core/CDataSet.h"

#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputBufStream.h"
#include "Core/CResourceReader.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"

namespace zel {

CError* CDataSet::load(const CString& name)
{
    CResourceReader reader;
    CError* error = reader.open(name);
    if (error == nullptr)
        error = read(reader);
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

CError* CDataSet::loadFromMemory(const CBuffer& bytes)
{
    CMemoryReader reader(bytes.data(), bytes.size());
    if (CError* error = read(reader))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* CDataSet::save(const CString& name)
{
    CFileWriter file;
    if (CError* error = file.open(name, /*append=*/false))
        return CError::add(error, ZEL_HERE);
    CError* error = nullptr;
    {
        // The inner scope ends the buffered stream while its file is still open, before abandon or
        // close.
        COutputBufStream buffered;
        error = buffered.open(&file);
        if (error == nullptr)
            error = write(buffered);
        // Flushing here lets a late write error still lead to abandon instead of close.
        if (error == nullptr)
            error = buffered.flush();
    }
    if (error != nullptr) {
        // What was written is dropped; the old file stays.
        CError::logAndRelease(file.abandon());
        return CError::add(error, ZEL_HERE);
    }
    if (CError* closeError = file.close())
        return CError::add(closeError, ZEL_HERE);
    return nullptr;
}

CError* CDataSet::toBuffer(CBuffer& out)
{
    CWriteSeqBuffer seq;
    if (CError* error = write(seq))
        return CError::add(error, ZEL_HERE);
    // The bytes gather in seq first, so out is touched only once write has succeeded.
    seq.detachData(out);
    return nullptr;
}

} // namespace zel
