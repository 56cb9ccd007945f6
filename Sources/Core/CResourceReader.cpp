/*
 * Looks a name up among the built-in resources first and opens it as a file otherwise, then
 * forwards the stream calls to the reader owned in inner_. Calls that return a CError* fail while
 * there is no reader, and errors of the reader go through passOn(), which adds this place to them.
 * getMemoryPointer() and getRemaining() cannot return an error and answer null and -1 instead.
 */
#include "Core/CResourceReader.h"

#include "Core/CError.h"
#include "Core/CFileReader.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CResourceDirectory.h"
#include "Core/CString.h"

namespace zel {

CResourceReader::~CResourceReader()
{
    delete inner_;
}

CError* CResourceReader::open(const CString& name)
{
    delete inner_;
    inner_ = nullptr;
    // A built-in resource takes precedence over a file of the same name.
    if (const CResourceBlob* blob = CResourceDirectory::find(name)) {
        inner_ = new CMemoryReaderStatic(blob->data, blob->size);
        return nullptr;
    }
    // Never the standard streams: a name is always a file name here.
    CFileReader* file = new CFileReader();
    // Stored before the open is tried, so that after a failure too the reader is deleted by the
    // next open() or the destructor.
    inner_ = file;
    if (CError* error = file->open(name, false))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* CResourceReader::notOpen() const
{
    // Null means that inner_ may be used; callers return anything else at once, before they touch
    // it.
    if (inner_ != nullptr)
        return nullptr;
    return CError::add(nullptr, ZEL_HERE, CString::empty(),
                       "@zelstr_CResourceReader_NotOpen No resource has been opened.");
}

CError* CResourceReader::passOn(CError* error)
{
    // Success has to stay null: CError::add with a null error makes a new one, as notOpen() does.
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

const uint8_t* CResourceReader::getMemoryPointer()
{
    return inner_ != nullptr ? inner_->getMemoryPointer() : nullptr;
}

CError* CResourceReader::skip(int32_t count)
{
    if (CError* error = notOpen())
        return error;
    return passOn(inner_->skip(count));
}

CError* CResourceReader::read(void* destination, int32_t count)
{
    if (CError* error = notOpen())
        return error;
    return passOn(inner_->read(destination, count));
}

CError* CResourceReader::readPartial(void* destination, uint32_t& count)
{
    if (CError* error = notOpen())
        return error;
    return passOn(inner_->readPartial(destination, count));
}

int64_t CResourceReader::getRemaining()
{
    return inner_ != nullptr ? inner_->getRemaining() : -1;
}

CError* CResourceReader::getPosition(int64_t& position)
{
    if (CError* error = notOpen())
        return error;
    return passOn(inner_->getPosition(position));
}

CError* CResourceReader::setPosition(int64_t position)
{
    if (CError* error = notOpen())
        return error;
    return passOn(inner_->setPosition(position));
}

CError* CResourceReader::getSize(int64_t& size)
{
    if (CError* error = notOpen())
        return error;
    return passOn(inner_->getSize(size));
}

} // namespace zel
