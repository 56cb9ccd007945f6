#include "CPresetDefinitions.h"

#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamStateList.h"
#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "ZdrProduct.h"

#include <fstream>
#include <iterator>

namespace zel {

namespace {

CError* registerProductClasses()
{
    for (const CCreatorRecord* const* table = productDefinition().creatorTables; *table != nullptr; ++table)
        if (CError* error = CClassRegistry::instance().registerCreators(*table))
            return CError::add(error, ZEL_HERE);
    return nullptr;
}

} // namespace

CPresetDefinitions::~CPresetDefinitions()
{
    if (shared_ == nullptr)
        return;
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
    CError* error = CObject::loadCompiledData(shared_, CString::fromUtf8(treePath),
                                              reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                              /*inPlace=*/false, /*runInit=*/true);
    CAudioParamStateList::setSource(CAudioParamStateList::Source::kStores);
    return error != nullptr ? CError::add(error, ZEL_HERE, CString::fromUtf8(treePath)) : nullptr;
}

const CAudioParamDef* CPresetDefinitions::find(const CString& name) const
{
    if (shared_ == nullptr || name.isEmpty())
        return nullptr;
    return dynamic_cast<const CAudioParamDef*>(shared_->findObject(name));
}

} // namespace zel
