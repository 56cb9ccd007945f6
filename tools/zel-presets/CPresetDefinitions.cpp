/*
 * Builds the tree of parameter definitions in which the preset code looks names up. Loading reads
 * the whole compiled file, registers the class creators, publishes a fresh object as the process's
 * shared object and then fills it from the bytes. Lookups work on that object until the destructor
 * puts the earlier shared object back. A lookup before loading finds nothing, so load has to come
 * first.
 */
#include "CPresetDefinitions.h"

#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamStateList.h"
#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "ZdrProduct.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace zel {

namespace {

// The product's classes, except those of the fonts and image sets: this
// tool carries none of the product's built-in resources (it makes some of
// them), so those objects load as plain objects here.
CError* registerProductClasses()
{
    for (const CCreatorRecord* const* table = productDefinition().creatorTables; *table != nullptr; ++table)
        for (const CCreatorRecord* record = *table; record->create != nullptr; ++record) {
            if (std::strcmp(record->tag, CFontObject::kTag) == 0 || std::strcmp(record->tag, CImageSetObject::kTag) == 0)
                continue;
            // Registration takes a table, so each record that passes the filter goes in alone,
            // followed by the same null-creator ending that the loop above stops on.
            const CCreatorRecord one[] = {*record, {"", nullptr, nullptr}};
            if (CError* error = CClassRegistry::instance().registerCreators(one))
                return CError::add(error, ZEL_HERE);
        }
    return nullptr;
}

} // namespace

CPresetDefinitions::~CPresetDefinitions()
{
    if (shared_ == nullptr)
        return;
    // The earlier object is put back before the tree is destroyed, so the process's shared object
    // does not point at a dead one.
    CObject::setSharedObject(previous_);
    CObject::destroy(shared_);
}

CError* CPresetDefinitions::load(const std::string& treePath)
{
    std::ifstream in(treePath, std::ios::binary);
    std::vector<char> bytes;
    if (in)
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in || in.bad())
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CPresetDefinitions_load_Read The shared tree '%1' cannot be read.",
                           CString::fromUtf8(treePath));
    if (bytes.empty())
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CPresetDefinitions_load_Empty The shared tree '%1' is empty.",
                           CString::fromUtf8(treePath));
    if (CError* error = registerProductClasses())
        return CError::add(error, ZEL_HERE);

    CAudioParamStateList::setSource(CAudioParamStateList::Source::kEmpty);
    previous_ = CObject::getSharedObject();
    shared_ = CObject::createPlain();
    shared_->makeRoot(nullptr);
    CObject::setSharedObject(shared_);
    // The object is already published here, so code that asks for the shared object during the
    // load gets the tree being filled.
    CError* error = CObject::loadCompiledData(shared_, CString::fromUtf8(treePath),
                                              reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                              /*inPlace=*/false, /*runInit=*/true);
    // Set back before the error is looked at, so a failed load also leaves the state lists reading
    // from the stores.
    CAudioParamStateList::setSource(CAudioParamStateList::Source::kStores);
    return error != nullptr ? CError::add(error, ZEL_HERE, CString::fromUtf8(treePath)) : nullptr;
}

const CAudioParamDef* CPresetDefinitions::find(const CString& name) const
{
    if (shared_ == nullptr || name.isEmpty())
        return nullptr;
    // The checked cast gives null for an object of another class under that name, just as for a
    // name that is not found.
    return dynamic_cast<const CAudioParamDef*>(shared_->findObject(name));
}

} // namespace zel
