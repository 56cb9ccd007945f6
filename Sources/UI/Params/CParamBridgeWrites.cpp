/*
 * Turns edits into parameter changes that are sent to the audio side and applied to the local
 * copy, and manages the undo action they go under. Each setter builds whole plain elements and
 * ends in changeElements, which drops writes that change nothing, clamps, sends, applies and then
 * runs the client's queue. Resets and group copies only send and leave the local values alone. The
 * shared state is undoId_ and changedInAction_: beginUndo or setUndoId sets the id, writes use it
 * and raise the flag, and finishUndo submits the action and clears the id.
 */
#include "UI/Params/CParamBridge.h"

#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Core/CBuffer.h"
#include "Other/CParamInterfaceClientConnector.h"

#include <algorithm>

// The bridge's writes, resets and undo actions.

namespace zel {

namespace {

// Limits a value to the interval between the component's bounds, whichever
// way round they stand; NaN passes unchanged.
double clampToRange(const CAudioParamInfo& info, int32_t component, double value)
{
    double lo = CAudioParamConverter::minOf(info, component);
    double hi = CAudioParamConverter::maxOf(info, component);
    // With bounds 10 and -10 the swap gives -10 .. 10, so 12 becomes 10 and 5 stays. Without it, 5
    // would count as below the lower bound and come back as 10.
    if (lo > hi)
        std::swap(lo, hi);
    if (value < lo)
        return lo;
    if (value > hi)
        return hi;
    return value;
}

double clampUnit(double x)
{
    // -0.2 gives 0 and 1.3 gives 1; a NaN fails both comparisons and passes through.
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

} // namespace

// --- writes

void CParamBridge::fillElement(int32_t group, int32_t element, const CUIParamValue& plain, double* out) const
{
    const int32_t size = description_->elementSize;
    // An element is written whole, so components a record cannot carry must be filled in: of six,
    // 0 to 3 come from the record and 4 and 5 from here. For an element not held yet these are the
    // defaults.
    const double* current = elementValues(group, element);
    for (int32_t k = 0; k < size; ++k)
        out[k] = k < CUIParamValue::kComponents ? plain.v[k] : current[k];
}

void CParamBridge::setValue(int32_t group, int32_t element, const CUIParamValue& plain)
{
    if (description_ == nullptr)
        return;
    // changeElements does no mapping and refuses negative groups, so the group has to be mapped
    // before it is used.
    group = mapGroup(group);
    CArray<double, 8> values;
    values.resize(description_->elementSize);
    fillElement(group, element, plain, values.data());
    changeElements(group, element, 1, values.data(), false);
}

void CParamBridge::setNormValue(int32_t group, int32_t element, const CUIParamValue& norm)
{
    setValues(group, element, 1, &norm, false);
}

void CParamBridge::setValues(int32_t group, int32_t element, int32_t count, const CUIParamValue* norms,
                             bool isReplacing)
{
    // A count of 0 is let through even without records; with isReplacing at element 0 it sends the
    // group as empty.
    if (description_ == nullptr || count < 0 || (count > 0 && norms == nullptr))
        return;
    group = mapGroup(group);
    const int32_t size = description_->elementSize;
    CArray<double, 8> values;
    values.resize(count * size);
    for (int32_t i = 0; i < count; ++i) {
        CUIParamValue plain;
        // Only components that a record carries are converted. fillElement supplies the others,
        // which are already plain.
        for (int32_t k = 0; k < std::min(size, CUIParamValue::kComponents); ++k)
            plain.v[k] = fromNorm(k, clampUnit(norms[i].v[k]));
        // Elements lie one after another: with two components, the element at i = 3 starts at
        // double 6.
        fillElement(group, element + i, plain, values.data() + i * size);
    }
    changeElements(group, element, count, values.data(), isReplacing);
}

void CParamBridge::setValueText(int32_t group, int32_t element, int32_t component, const CString& text)
{
    if (description_ == nullptr || component < 0 || component >= description_->elementSize)
        return;
    group = mapGroup(group);
    // Starting from the current values keeps the element's other components as they are.
    CUIParamValue plain = recordOf(group, element);
    int32_t added = CAudioParamData::kNoItem;
    switch (description_->dataType) {
    case ParamDataType::kFloat: {
        bool ok = false;
        const double value = textToValue(component, text, &ok);
        if (!ok)
            return;
        plain.v[component] = value;
        break;
    }
    case ParamDataType::kString:
        // The item has to be in the storage's list before setValue runs, because the change refers
        // to it by id and passes that list along.
        added = storage_.dataItems().addString(text);
        plain.v[component] = added;
        break;
    case ParamDataType::kRaw:
        return;
    }
    setValue(group, element, plain);
    // Applying the change stored a copy of the item: the one made for the
    // record is no longer referred to.
    if (added != CAudioParamData::kNoItem)
        storage_.dataItems().releaseItem(added);
}

void CParamBridge::setKindTwoValue(int32_t group, int32_t element, int32_t component, const CBuffer& bytes)
{
    if (description_ == nullptr || description_->dataType != ParamDataType::kRaw || component < 0 ||
        component >= description_->elementSize)
        return;
    group = mapGroup(group);
    CUIParamValue plain = recordOf(group, element);
    const int32_t added = storage_.dataItems().addRawCopy(bytes);
    plain.v[component] = added;
    setValue(group, element, plain);
    // Released whichever way setValue ended; a change that was applied has stored its own copy.
    storage_.dataItems().releaseItem(added);
}

void CParamBridge::changeElements(int32_t group, int32_t element, int32_t count, const double* values, bool isReplacing)
{
    // A negative group, kAllGroups included, stops here; only resets accept it.
    if (description_ == nullptr || group < 0 || element < 0 || count < 0)
        return;
    const int32_t size = description_->elementSize;
    // A replacing write goes on even with equal values, because it also sets the group's element
    // count.
    if (!isReplacing && writesHeldValues(group, element, count, values))
        return; // no change: nothing for the history or the host
    changedInAction_ = true;
    CAudioParamChange change;
    change.group = group;
    change.setCount = isReplacing;
    change.layout = description_->getLayout();
    // The ids in a string or raw record have meaning only together with this list.
    change.items = &storage_.dataItems();
    change.originator = this;

    // A write beyond the group's end sends the elements in between at their
    // defaults.
    const int32_t held = storage_.elementCount(group);
    // With 2 elements held, a write of one element at 5 has a gap of 3: the record starts at
    // element 2 and carries 4 elements, the last being the given one.
    const int32_t gap = element > held ? element - held : 0;
    change.firstElement = element - gap;
    change.elementCount = gap + count;
    CArray<double, 8> record;
    record.resize(change.elementCount * size);
    for (int32_t e = 0; e < gap; ++e) {
        // The index lies past the group's end, so this reads defaults, not stored values.
        const double* defaults = elementValues(group, held + e);
        std::copy(defaults, defaults + size, record.data() + e * size);
    }
    double* given = record.data() + gap * size;
    std::copy(values, values + count * size, given);
    // String and raw values are item ids, which clamping could turn into other ids.
    if (description_->isFloat())
        for (int32_t i = 0; i < count; ++i)
            for (int32_t k = 0; k < size; ++k)
                given[i * size + k] = clampToRange(*description_, k, given[i * size + k]);
    // Points into the local array, which must not be resized from here on.
    change.values = record.data();

    CAudioInterfaceClient* client = client_.get();
    // A missing client does not stop the edit: it is still applied locally below.
    if (client != nullptr)
        client->changeParam(listenId_, change, undoId_);
    // Takes the same path as an update from the audio side, so the values are stored and the
    // change event is raised.
    onParamValues(change);
    // Runs after the local change, so messages handled here find the new values in place.
    if (client != nullptr)
        runQueuedMessages();
}

// A write reaching past the group's end counts as a change even when its values equal the
// defaults, because it makes the group longer.
bool CParamBridge::writesHeldValues(int32_t group, int32_t element, int32_t count, const double* values) const
{
    // Items are compared by id, which a write of the same text does not keep.
    if (!description_->isFloat() || count == 0 || element + count > storage_.elementCount(group))
        return false;
    const int32_t size = description_->elementSize;
    for (int32_t i = 0; i < count; ++i) {
        const double* held = elementValues(group, element + i);
        for (int32_t k = 0; k < size; ++k) {
            // Compared after the clamp the write applies; bit-equal NaNs are
            // the same value.
            const double v = clampToRange(*description_, k, values[i * size + k]);
            // With a range of 0 .. 10 and 10 held, writing 15 clamps to 10 and counts as no
            // change. NaN differs from itself, hence the separate test.
            if (!(v == held[k] || (v != v && held[k] != held[k])))
                return false;
        }
    }
    return true;
}

void CParamBridge::runQueuedMessages()
{
    CAudioInterfaceClient* client = client_.resolve();
    CParamInterfaceClientConnector* connector = client != nullptr ? client->getClientConnector() : nullptr;
    // Without a connector there is no queue to run, which is not an error.
    if (connector != nullptr)
        CError::logAndRelease(connector->pollBaseData());
}

void CParamBridge::sendElementChange(int32_t sourceGroup, int32_t targetGroup, uint32_t undoId)
{
    if (description_ == nullptr || description_->singleGroup)
        return;
    CAudioInterfaceClient* client = client_.get();
    if (client == nullptr)
        return;
    CAudioParamChange change;
    change.group = targetGroup;
    change.firstElement = 0;
    change.elementCount = storage_.elementCount(sourceGroup);
    change.setCount = true;
    change.layout = description_->getLayout();
    // Sends the stored block itself, so components beyond the fourth are copied too.
    change.values = storage_.groupValues(sourceGroup);
    change.items = &storage_.dataItems();
    change.originator = this;
    // A source group without values is sent as zero elements, which with setCount describes an
    // empty target.
    if (change.values == nullptr)
        change.elementCount = 0;
    // Goes under the caller's undo id; the bridge's own action and changedInAction_ stay as they
    // were.
    client->changeParam(listenId_, change, undoId);
}

void CParamBridge::resetValues(int32_t group, int32_t element, uint32_t undoId, bool doCreateUndo, bool useFirstElement)
{
    if (description_ == nullptr)
        return;
    CAudioInterfaceClient* client = client_.get();
    if (client == nullptr)
        return;
    // Any negative group, -5 as well as -1, is sent as kAllGroups, also for a single-group
    // parameter.
    const bool allGroups = group < 0;
    const int32_t mapped = allGroups ? kAllGroups : mapGroup(group);
    const uint32_t sentGroup = uint32_t(mapped);
    // The caller manages this action, so the bridge's changed flag is left alone.
    if (undoId != kNoId) {
        client->resetParam(listenId_, sentGroup, uint32_t(element), undoId, useFirstElement);
        return;
    }
    if (!doCreateUndo) {
        client->resetParam(listenId_, sentGroup, uint32_t(element), kNoId, useFirstElement);
        return;
    }
    if (undoId_ != kNoId) {
        // Joins the action open on this bridge, whose owner submits it.
        changedInAction_ = true;
        client->resetParam(listenId_, sentGroup, uint32_t(element), undoId_, useFirstElement);
        return;
    }
    // This action lives only for these three calls and never enters undoId_, so later writes
    // cannot join it.
    const uint32_t own = client->createUndoData(undoTitle("reset", mapped, nullptr), false, uint32_t(kNoMergeId));
    client->resetParam(listenId_, sentGroup, uint32_t(element), own, useFirstElement);
    client->submitUndoData(own, CString());
}

// --- undo actions

CString CParamBridge::undoTitle(const char* action, int32_t group, const CGroupList* groups)
{
    // Needs a description, which the callers check. For "Gain" with groups named A and B the
    // result is "Gain change (A, B)"; a single-group parameter gives just "Gain change".
    CString title = description_->visualName;
    title.append(CString(" "));
    title.append(CString(action));
    if (description_->singleGroup || group < 0)
        return title;
    CAudioInterfaceClient* client = client_.get();
    title.append(CString(" ("));
    // A list that is not empty takes the place of the single group.
    if (groups != nullptr && !groups->isEmpty()) {
        for (int32_t i = 0; i < groups->count(); ++i) {
            if (i > 0)
                title.append(CString(", "));
            if (client != nullptr)
                title.append(client->getGroupName((*groups)[i]));
        }
    } else if (client != nullptr) {
        title.append(client->getGroupName(group));
    }
    title.append(CString(")"));
    return title;
}

void CParamBridge::beginUndo(int32_t group, bool mergeable, int32_t mergeId, const CGroupList* groups,
                             bool usesAttachedAction)
{
    if (description_ == nullptr)
        return;
    // undoId_ stays as setUndoId left it, so the following writes go under the attached action.
    if (usesAttachedAction) {
        changedInAction_ = false;
        return;
    }
    CAudioInterfaceClient* client = client_.get();
    if (client == nullptr)
        return;
    // An action opened before and never submitted is dropped.
    if (undoId_ != kNoId)
        client->removeUndoData(undoId_);
    const CString title = undoTitle("change", mapGroup(group), groups);
    const uint32_t id = client->createUndoData(title, mergeable, uint32_t(mergeId));
    // If the client returns 0, no action is held and later writes are sent with kNoId.
    undoId_ = id != 0 ? id : kNoId;
    changedInAction_ = false;
}

void CParamBridge::finishUndo()
{
    if (undoId_ == kNoId)
        return;
    if (CAudioInterfaceClient* client = client_.get())
        client->submitUndoData(undoId_, CString());
    // Cleared even without a client, so later writes do not go under a finished action. The
    // changed flag is kept and can still be asked for.
    undoId_ = kNoId;
}

void CParamBridge::setUndoId(uint32_t undoId)
{
    // Attaching the same id again keeps the changed flag, so changes already sent under it still
    // count.
    if (undoId == undoId_)
        return;
    if (undoId == kNoId) {
        // The change set that attached it submits or removes it.
        undoId_ = kNoId;
        return;
    }
    if (description_ == nullptr)
        return;
    // Removed before its id is overwritten, since afterwards the bridge could neither submit nor
    // remove that action.
    if (undoId_ != kNoId)
        if (CAudioInterfaceClient* client = client_.get())
            client->removeUndoData(undoId_);
    undoId_ = undoId;
    changedInAction_ = false;
}

} // namespace zel
