/*
 * Keeps a table of classes, each with its description, create function and context, and answers
 * the host's factory calls from it. registerClass fills the table; the host reads it by index
 * through the class info calls and creates objects by class id, which findClass looks up. The
 * factory is reference counted, deletes itself with the last reference and holds one reference on
 * the host context.
 */
#include "Audio/VST/PluginFactory.h"

#include "Audio/VST/VST3Boundary.h"

#include <cstring>

namespace Steinberg {

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo_(info) {}

CPluginFactory::~CPluginFactory()
{
    if (hostContext_ != nullptr)
        hostContext_->release();
}

// A class id already in the table is refused, so an id leads to one entry. The description is
// copied; the context is kept as a bare pointer and passed to create later.
bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction create, void* context)
{
    if (info == nullptr || create == nullptr || isClassRegistered(info->cid))
        return false;
    classes_.push_back(ClassEntry{*info, create, context});
    return true;
}

bool CPluginFactory::isClassRegistered(const TUID classId) const
{
    return findClass(classId) != nullptr;
}

const CPluginFactory::ClassEntry* CPluginFactory::findClass(const char* classId) const
{
    if (classId == nullptr)
        return nullptr;
    // Class ids are raw bytes that may contain zeros, so they are compared over their full size
    // and not as strings.
    for (const ClassEntry& entry : classes_)
        if (std::memcmp(entry.info.cid, classId, sizeof(TUID)) == 0)
            return &entry;
    return nullptr;
}

const CPluginFactory::ClassEntry* CPluginFactory::entryAt(int32 index) const
{
    if (index < 0 || index >= static_cast<int32>(classes_.size()))
        return nullptr;
    return &classes_[size_t(index)];
}

// ---------------------------------------------------------------- FUnknown

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    // Each factory interface extends the one before it, so a single IPluginFactory3 pointer
    // answers all four ids.
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid)) {
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef()
{
    return ++refCount_;
}

// Takes a reference only while another one exists. A count of 0 means release() is already
// deleting the object, and raising it to 1 would not stop that.
bool CPluginFactory::tryAddRef()
{
    uint32 count = refCount_.load();
    while (count != 0) {
        // A failed exchange reloads count, so the loop tests the fresh value for 0 before it tries
        // again.
        if (refCount_.compare_exchange_weak(count, count + 1))
            return true;
    }
    return false;
}

uint32 PLUGIN_API CPluginFactory::release()
{
    // Kept in a local because the member is gone after the delete.
    const uint32 left = --refCount_;
    if (left == 0)
        delete this;
    return left;
}

// ---------------------------------------------------------------- the factory

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (info == nullptr)
        return kInvalidArgument;
    *info = factoryInfo_;
    return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses()
{
    return static_cast<int32>(classes_.size());
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    const ClassEntry* entry = entryAt(index);
    if (info == nullptr)
        return kInvalidArgument;
    if (entry == nullptr)
        return kInvalidArgument;
    // PClassInfo is the smaller, older structure, so its fields are filled one by one: the id as
    // bytes, the texts cut to the sizes of their arrays.
    std::memcpy(info->cid, entry->info.cid, sizeof(TUID));
    info->cardinality = entry->info.cardinality;
    strncpy8(info->category, entry->info.category, PClassInfo::kCategorySize);
    strncpy8(info->name, entry->info.name, PClassInfo::kNameSize);
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    const ClassEntry* entry = entryAt(index);
    if (info == nullptr || entry == nullptr)
        return kInvalidArgument;
    *info = entry->info;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    const ClassEntry* entry = entryAt(index);
    if (info == nullptr || entry == nullptr)
        return kInvalidArgument;
    // Widens the stored 8-bit texts to the UTF-16 fields of PClassInfoW.
    info->fromAscii(entry->info);
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    return zel::vst3::guard(
        "IPluginFactory::createInstance",
        [&]() -> tresult {
            // The output is cleared before the lookup, so an early return below leaves the host a
            // null pointer.
            if (obj == nullptr)
                return kInvalidArgument;
            *obj = nullptr;
            const ClassEntry* entry = findClass(cid);
            if (entry == nullptr || iid == nullptr)
                return kNoInterface;
            FUnknown* instance = entry->create(entry->context);
            if (instance == nullptr)
                return kOutOfMemory;
            // The host's interface comes with its own reference; the creation
            // reference goes, so a refused interface leaves nothing behind.
            const tresult result = instance->queryInterface(iid, obj);
            instance->release();
            if (result != kResultOk) {
                *obj = nullptr;
                // Whatever code the query failed with, the host sees kNoInterface.
                return kNoInterface;
            }
            return kResultOk;
        },
        [obj] {
            // Tests obj again because this callable does not depend on how far the first one got.
            if (obj != nullptr)
                *obj = nullptr;
        });
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* context)
{
    // The new context is referenced before the old one is released; setting the same object twice
    // could otherwise destroy it in between. Null simply drops the old context.
    if (context != nullptr)
        context->addRef();
    if (hostContext_ != nullptr)
        hostContext_->release();
    hostContext_ = context;
    return kResultOk;
}

} // namespace Steinberg
