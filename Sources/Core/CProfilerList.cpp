/*
 * Keeps the numbering in two maps: byName_ gives a name's number, while byId_ orders the entries
 * by number for writing. open() empties both and fills them from the file, getId() adds new names
 * in memory only, and save() writes the list back. With a time-out of 0 or more the locked file
 * stays in file_ until save() hands it to the writer; after a negative one save() opens the file
 * by its name.
 */
#include "Core/CProfilerList.h"

#include "Core/CFileReader.h"
#include "Core/CTextReader.h"
#include "Core/CTextWriter.h"

namespace zel {

CProfilerList::CProfilerList(const CString& fileName) : fileName_(fileName)
{
}

CProfilerList::~CProfilerList()
{
    delete file_; // closing releases a lock still held
}

// A name or a number already in the list keeps its first entry.
void CProfilerList::addEntry(const CString& number, const CString& name)
{
    const int32_t id = number.toInt(0);
    bool inserted = false;
    auto* node = byName_.findOrInsert(name, &inserted);
    if (inserted)
        node->value = id;
    auto* idNode = byId_.findOrInsert(id, &inserted);
    // byId_ borrows the key string inside byName_'s node, so that node must stay in place for as
    // long as the entry is used.
    if (inserted)
        idNode->value = &node->key;
    if (id > maxId_)
        maxId_ = id;
}

CError* CProfilerList::open(int32_t timeout)
{
    // Cleared before byName_, because its values point at keys stored there.
    byId_.clear();
    byName_.clear();
    maxId_ = -1;
    delete file_;
    file_ = new CFileReader();

    if (CError* err = file_->open(fileName_, true))
        return CError::add(err, ZEL_HERE);
    bool locked = false;
    if (CError* err = file_->lock(locked, timeout, 10))
        return CError::add(err, ZEL_HERE);
    if (!locked) {
        CError::logAndRelease(file_->close());
        delete file_;
        file_ = nullptr;
        return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_CProfilerList_open File was not locked.");
    }

    CTextReader reader;
    if (CError* err = reader.open(*file_, /*noComments=*/false, CTextReader::kUtf8))
        return CError::add(err, ZEL_HERE);
    // Line feeds have to arrive as characters, since they end an entry below.
    reader.setSkipNewlines(false);
    // Fields end at ";", a line feed or the end; the first is the number, the
    // second the name, further ones are ignored.
    CString field, number, name;
    int32_t fields = 0;
    bool lineHasText = false;
    for (;;) {
        const uint32_t c = reader.getChar();
        if (c == ';' || c == '\n' || c == 0) {
            if (fields == 0)
                number = field;
            else if (fields == 1)
                name = field;
            // For "7;abc" and a line feed, the ";" stores "7" as the number and the line feed
            // stores "abc" as the name, leaving fields at 2.
            ++fields;
            field.clear();
            if (c == ';') {
                lineHasText = true;
                continue;
            }
            // An empty line, such as the one between a last line feed and the end, adds nothing.
            if (lineHasText)
                addEntry(number, fields > 1 ? name : CString::empty());
            number.clear();
            name.clear();
            fields = 0;
            lineHasText = false;
            if (c == 0)
                break;
            continue;
        }
        field.appendCodePoint(c);
        lineHasText = true;
    }

    if (timeout < 0) {
        CError* err = file_->close();
        delete file_;
        file_ = nullptr;
        if (err)
            return CError::add(err, ZEL_HERE);
    }
    return nullptr;
}

int32_t CProfilerList::getId(const CString& name)
{
    bool inserted = false;
    auto* node = byName_.findOrInsert(name, &inserted);
    if (inserted) {
        // Counts on from the highest number and fills no gaps: after 0, 1 and 5 a new name gets 6,
        // and in an empty list the first gets 0.
        node->value = ++maxId_;
        byId_[maxId_] = &node->key;
    }
    return node->value;
}

CError* CProfilerList::save()
{
    CTextWriter writer;
    if (file_ != nullptr) {
        if (CError* err = writer.inherit(*file_))
            return CError::add(err, ZEL_HERE);
        delete file_; // closed: the writer holds the file and its lock
        file_ = nullptr;
    } else if (CError* err = writer.open(fileName_)) {
        return CError::add(err, ZEL_HERE);
    }
    for (const auto& entry : byId_) {
        CString line = CString::fromInt(entry.key);
        line.append(";");
        line.append(*entry.value);
        if (CError* err = writer.writeLine(line, true))
            return CError::add(err, ZEL_HERE);
    }
    if (CError* err = writer.close(true))
        return CError::add(err, ZEL_HERE);
    return nullptr;
}

} // namespace zel
