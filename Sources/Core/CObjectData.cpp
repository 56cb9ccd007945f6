// CObject: loading compiled product data (see CCompiledTree.h for the layout).

#include "Core/CBuffer.h"
#include "Core/CClassRegistry.h"
#include "Core/CCompiledTree.h"
#include "Core/CDataCursor.h"
#include "Core/CInputStream.h"
#include "Core/CLoadTime.h"
#include "Core/CLog.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"
#include "Core/CStringTable.h"
#include "Core/CTemplateRecord.h"

#include <cstdio>
#include <cstring>

namespace zel {

namespace {

// A stream that cannot tell how much remains must still not make the reader
// allocate whatever its header claims: the product's largest pool is below
// 64 KB, so 16 MB is far beyond any real tree.
constexpr uint32_t kMaxStreamPoolBytes = 16u << 20;

// Compiled data that does not hold what its counts and indices promise.
CError* malformed(const CObject* object, const char* what)
{
    return CError::add(nullptr, ZEL_HERE, object->getFullName(),
                       "@zelstr_CObject_readElement_Malformed Malformed compiled data (%1).", CString(what));
}

// The string of a 16-bit index at the cursor.
const CString* readString(CDataCursor& cursor, const CStringTable* table)
{
    uint32_t index = 0;
    return cursor.read16(index) ? table->find(index) : nullptr;
}

} // namespace

CError* CObject::loadCompiledData(CObject* target, const CString& name, const uint8_t* data, size_t size, bool inPlace,
                                  bool runInit)
{
    const uint64_t start = monotonicNanos();
    CDataCursor cursor(data, size);
    uint32_t count = 0;
    uint32_t poolSize = 0;
    if (!cursor.read32(count) || !cursor.read32(poolSize) || poolSize > cursor.remaining())
        return CError::add(malformed(target, "string table cut short"), ZEL_HERE, target->getFullName());

    CStringTable* table = CStringTable::create();
    CError* err = nullptr;
    if (inPlace) {
        err = table->usePool(cursor.pos, poolSize, count);
    } else {
        std::memcpy(table->allocPool(poolSize), cursor.pos, poolSize);
        err = table->indexOwnedPool(poolSize, count);
    }
    if (err != nullptr) {
        table->release();
        return CError::add(err, ZEL_HERE, target->getFullName());
    }
    cursor.pos += poolSize;
    return loadTree(target, name, table, cursor, inPlace, runInit, start);
}

CError* CObject::loadXMLData(CObject* target, const CString& resourceName, bool runInit)
{
    const uint64_t start = monotonicNanos();
    CResourceReader reader;
    if (CError* err = reader.open(resourceName))
        return CError::add(err, ZEL_HERE, target->getFullName());

    if (const uint8_t* memory = reader.getMemoryPointer()) {
        // a built-in tree, which lives as long as the process: read in place
        int32_t size = 0;
        if (CError* err = reader.getSizeInt(size))
            return CError::add(err, ZEL_HERE, target->getFullName());
        if (CError* err = loadCompiledData(target, resourceName, memory, size_t(size), /*inPlace=*/true, runInit))
            return CError::add(err, ZEL_HERE, target->getFullName());
        return nullptr;
    }

    // a file: the string table, then the rest into a buffer that goes with
    // this call (template records copy their bodies out of it)
    CStringTable* table = CStringTable::create();
    int32_t position = 0;
    int32_t size = 0;
    CError* err = readStringTable(table, reader);
    if (err == nullptr)
        err = reader.getPositionInt(position);
    if (err == nullptr)
        err = reader.getSizeInt(size);
    CBuffer rest;
    if (err == nullptr && size > position) {
        rest.setSize(uint32_t(size - position));
        err = reader.read(rest.data(), size - position);
    }
    if (err != nullptr) {
        table->release();
        return CError::add(err, ZEL_HERE, target->getFullName());
    }
    const CDataCursor cursor(rest.data(), rest.size());
    if (CError* e = loadTree(target, resourceName, table, cursor, /*inPlace=*/false, runInit, start))
        return CError::add(e, ZEL_HERE, target->getFullName());
    return nullptr;
}

CError* CObject::readStringTable(CStringTable* table, CInputStream& stream)
{
    uint32_t count = 0;
    uint32_t poolSize = 0;
    if (CError* err = stream.readU32(count))
        return CError::add(err, ZEL_HERE);
    if (CError* err = stream.readU32(poolSize))
        return CError::add(err, ZEL_HERE);
    // the size comes from the data: nothing is allocated for more than is there
    if (CError* err = stream.checkRemaining(poolSize))
        return CError::add(err, ZEL_HERE);
    if (poolSize > kMaxStreamPoolBytes)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CObject_readStringTable_TooLarge String pool of %1 bytes is too large.",
                           CString::fromInt64(poolSize));
    if (CError* err = stream.read(table->allocPool(poolSize), int32_t(poolSize)))
        return CError::add(err, ZEL_HERE);
    if (CError* err = table->indexOwnedPool(poolSize, count))
        return CError::add(err, ZEL_HERE);
    return nullptr;
}

CError* CObject::loadTree(CObject* target, const CString& name, CStringTable* table, CDataCursor cursor, bool inPlace,
                          bool runInit, uint64_t start)
{
    CError* err = readElement(target, cursor, table, {.inPlace = inPlace, .runInit = runInit, .skipClassWord = true});
    table->release();
    if (err != nullptr)
        return CError::add(err, ZEL_HERE, target->getFullName());

    char line[1024];
    std::snprintf(line, sizeof line, "loadXMLData \"%s\" init time: %.4f s @ %.4f s", name.narrowCopy().c_str(),
                  double(monotonicNanos() - start) * 1e-9, secondsSinceLoad());
    target->logWithName(line);
    return nullptr;
}

namespace {

// The helpers of readElement add the location line of the element they
// read; readElement passes their errors on as they are, one line per element.

// A run-time template: the holder keeps the body for later instantiation and
// runs postInit and initChilds (never init), whether or not run-init is set.
CError* readTemplateHolder(CObject* holder, CDataCursor& cursor, CStringTable* table, bool inPlace)
{
    const CString* classTag = readString(cursor, table);
    uint32_t length = 0;
    if (classTag == nullptr || !cursor.read32(length) || length > cursor.remaining())
        return malformed(holder, "template cut short");
    auto* record = new CTemplateRecord();
    record->classTag = *classTag;
    record->setBody(table, cursor.pos, length, inPlace);
    holder->setTemplateData(record);
    cursor.pos += length;
    if (CError* err = holder->postInit())
        return CError::add(err, ZEL_HERE, holder->getFullName());
    if (CError* err = holder->initChilds())
        return CError::add(err, ZEL_HERE, holder->getFullName());
    holder->setStage(CObject::kStageLoaded);
    return nullptr;
}

// The attribute pairs of an element, or only past them. With overTemplate
// (an element of the tree read onto an object built from a template), each
// attribute the element lists replaces the template's whole: its value, its
// waiting handler and its live binding; "" and "false" then leave it absent.
CError* readAttributes(CObject* object, CDataCursor& cursor, const CStringTable* table, bool skip, bool overTemplate)
{
    uint32_t count = 0;
    if (!cursor.read16(count))
        return malformed(object, "attribute count cut short");
    if (skip) {
        if (!cursor.skip(4 * size_t(count)))
            return malformed(object, "attributes cut short");
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const CString* name = readString(cursor, table);
        const CString* value = name ? readString(cursor, table) : nullptr;
        if (value == nullptr)
            return malformed(object, "attribute pair cut short or beyond the string table");
        if (overTemplate)
            object->dropAttribute(*name);
        // "" and "false" leave the attribute at its class default
        if (value->isEmpty() || value->equals("false"))
            continue;
        if (CError* err = object->setAttribute(*name, *value, false))
            return CError::add(err, ZEL_HERE, object->getFullName());
    }
    return nullptr;
}

// A child for an element. An element's tag names its class; a tag that is
// no registered class but names a run-time template visible from `object`
// builds the child from that template: the template's attributes are
// applied first, so that the element's own win over them, and its children
// come before the element's (see CObject::init and postInit).
CError* addElementChild(CObject* object, CObject*& child, const CString& tag, const CString& name)
{
    const bool useTemplates =
        !tag.equals(CCompiledTree::kTemplateTag) && CClassRegistry::instance().findCreator(tag) == nullptr;
    if (CError* err = object->addChild(&child, tag, name, useTemplates))
        return CError::add(err, ZEL_HERE, object->getFullName());
    CObject* holder = child->getTemplateOrigin();
    if (holder == nullptr)
        return nullptr;
    CError* err = nullptr;
    // an element of a template's tag inside that template's own body would
    // build it forever
    if (CTemplateBodyRead::isReading(holder))
        err = CError::add(nullptr, ZEL_HERE, child->getFullName(),
                          "@zelstr_CObject_readElement_TemplateInItself Run-time template '%1' contains itself.", tag);
    else if (CError* applied = child->applyTemplateAttributes())
        err = CError::add(applied, ZEL_HERE, object->getFullName());
    if (err != nullptr) {
        CObject::destroy(child);
        child = nullptr;
    }
    return err;
}

// The children of an element, each read with all its stages (built from the
// template of its tag when one is visible); a child whose element fails is
// destroyed.
CError* readChildren(CObject* object, CDataCursor& cursor, CStringTable* table, bool inPlace)
{
    uint32_t count = 0;
    if (!cursor.read16(count))
        return malformed(object, "child count cut short");
    // Elements nest as deep as the data says; a tree from a file must not
    // be able to exhaust the stack. Nested template instantiations count
    // too, as they recurse on the same thread.
    static thread_local uint32_t depth = 0;
    if (count > 0 && depth >= CCompiledTree::kMaxDepth)
        return malformed(object, "elements nested too deep");
    for (uint32_t i = 0; i < count; ++i) {
        const CString* tag = readString(cursor, table);
        const CString* name = tag ? readString(cursor, table) : nullptr;
        if (name == nullptr)
            return malformed(object, "child entry cut short or beyond the string table");
        CObject* child = nullptr;
        if (CError* err = addElementChild(object, child, *tag, *name))
            return err;
        ++depth;
        CError* childError = CObject::readElement(child, cursor, table, {.inPlace = inPlace, .runInit = true});
        --depth;
        if (CError* err = childError) {
            CObject::destroy(child);
            return CError::add(err, ZEL_HERE, object->getFullName());
        }
        if (child->getTemplateData() != nullptr)
            object->registerTemplate(child);
    }
    return nullptr;
}

} // namespace

CError* CObject::readElement(CObject* object, CDataCursor& cursor, CStringTable* table, const CReadOptions& options)
{
    uint8_t kind = 0;
    if ((options.skipClassWord && !cursor.skip(4)) || !cursor.read8(kind))
        return malformed(object, "element cut short");
    if (kind != CCompiledTree::kKindObject)
        return readTemplateHolder(object, cursor, table, options.inPlace);

    // a template body is read with its class word; an element of the tree
    // without, and may be one built from a template
    const bool overTemplate = !options.skipClassWord && object->getTemplateOrigin() != nullptr;
    if (CError* err = readAttributes(object, cursor, table, options.skipAttributes, overTemplate))
        return err;
    if (options.runInit) {
        if (CError* err = object->init())
            return CError::add(err, ZEL_HERE, object->getFullName());
        if (CError* err = object->postInit())
            return CError::add(err, ZEL_HERE, object->getFullName());
    }
    if (!options.skipChildren) {
        if (CError* err = readChildren(object, cursor, table, options.inPlace))
            return err;
    }
    if (options.runInit) {
        if (CError* err = object->initChilds())
            return CError::add(err, ZEL_HERE, object->getFullName());
        object->stage_ = kStageLoaded;
    }
    return nullptr;
}

} // namespace zel
