#include "Audio/Params/CAudioCCTable.h"

#include "Audio/Params/CAudioParamCollector.h"
#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CLog.h"
#include "Core/CMemoryReader.h"

#include <algorithm>

namespace zel {

namespace {

const CString& recordName()
{
    static const CString name("ccmap");
    return name;
}

// The instance's parameter collector: a sibling of the table.
CAudioParamCollector* findCollector(const CObject* table)
{
    const CObject* parent = table->getParent();
    if (parent == nullptr)
        return nullptr;
    for (CObject* child : parent->getChildren())
        if (auto* collector = dynamic_cast<CAudioParamCollector*>(child))
            return collector;
    return nullptr;
}

} // namespace

CAudioCCTable::CAudioCCTable() = default;

CAudioCCTable::~CAudioCCTable()
{
    // Detached before the object base goes: a store may notify from any thread.
    CUpdateNotifier::addListener(&listener_, nullptr, 0);
}

CError* CAudioCCTable::initChilds()
{
    if (CError* e = CObject::initChilds())
        return CError::add(e, ZEL_HERE);
    CAppData::addListener(&listener_, CAppData::local(), recordName());
    if (CError* e = loadTable())
        CError::logAndRelease(e);
    return nullptr;
}

void CAudioCCTable::uninit()
{
    CUpdateNotifier::addListener(&listener_, nullptr, 0);
    CObject::uninit();
}

CAudioParam* CAudioCCTable::getParam(int32_t controller)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    return controller >= 0 && controller < kControllerCount ? table_[controller] : nullptr;
}

// A path names a parameter of the instance when it leads to no object of the
// tree: runtime parameters live in the collector under their full names
// ("plugin.modMain.bypass-enable"), made on first request as everywhere else.
// A path into the shared tree, or to an object, names no parameter.
CError* CAudioCCTable::loadTable()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    std::fill(table_, table_ + kControllerCount, nullptr);
    CAppData* store = CAppData::local();
    if (store == nullptr)
        return nullptr;
    CBuffer record;
    store->readData(recordName(), record, CAppData::kTypeData, false);
    if (record.size() == 0)
        return nullptr;
    CAudioParamCollector* collector = findCollector(this);
    CMemoryReader reader(record.data(), uint32_t(record.size()));
    uint32_t count = 0;
    if (CError* e = reader.readU32(count))
        return CError::add(e, ZEL_HERE, getFullName());
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t controller = 0;
        CString path;
        CError* e = reader.readU32(controller);
        if (e == nullptr)
            e = reader.readString(path);
        if (e != nullptr)
            return CError::add(e, ZEL_HERE, getFullName());
        if (controller >= uint32_t(kControllerCount)) {
            logFormat("CAudioCCTable: controller %u of \"ccmap\" is not a MIDI controller number; skipped // %s",
                      controller, getFullName().toStdString().c_str());
            continue;
        }
        const bool isObject = findObject(path) != nullptr;
        const CString fullName = expandPath(path);
        const bool inShared = path.startsWith(CString("shared::"));
        table_[controller] = !isObject && !inShared && !fullName.isEmpty() && collector != nullptr
                                 ? collector->getSharedParam(fullName)
                                 : nullptr;
    }
    return nullptr;
}

} // namespace zel
