// CAudioParam: the value blob of presets, [stream string: the definition's
// full name][storage stream of the current values].
#include "Audio/Params/CAudioParam.h"

#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Params/CAudioParamUndoNotes.h"
#include "Audio/Params/CAudioParamValueBytes.h"
#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"

#include <cstdio>

namespace zel {

// Writes the blob under the parameter lock. Without a definition the buffer is emptied, and a
// write error is logged here because the caller gets no result.
void CAudioParam::saveValues(CBuffer& out, const CAudioParamLock* outer, int32_t group)
{
    CAudioParamLock guard;
    acquireParamLock(guard, this, outer);
    if (definition_ == nullptr) {
        out.setSize(0);
        return;
    }
    // The one writer of value bytes, shared with the preset compiler.
    if (CError* error = CAudioParamValueBytes::write(out, definition_->fullName, current_, group))
        CError::logAndRelease(CError::add(error, ZEL_HERE, getName()));
}

// Loads a blob into the defaults, into all groups or into one group, holding the parameter lock
// throughout. The helpers receive that lock as guard, so the changes they make run under it.
CError* CAudioParam::loadValues(const uint8_t* blob, uint32_t size, const CAudioParamLock* outer,
                                bool intoDefaults, const CAudioParamChangeOptions& options, int32_t group,
                                int32_t element, bool setCount)
{
    CAudioParamLock guard;
    acquireParamLock(guard, this, outer);
    if (definition_ == nullptr)
        return CError::add(nullptr, ZEL_HERE, getName(),
                           "@zelstr_CAudioParam_loadValues_NoDefinition Parameter '%1' has no definition.",
                           getName());
    CMemoryReader in(blob, size);
    CString storedName; // the definition's name when saved; not used
    // The name has to be read even so, because this moves the stream on to the values.
    CError* error = in.readString(storedName);
    if (error == nullptr) {
        if (intoDefaults) {
            // The storage reads the whole stream before it changes.
            error = defaults_.load(in);
            // Limits are applied only after a successful read. This branch publishes no change and
            // records no undo.
            if (error == nullptr)
                defaults_.clampValues(*definition_);
        } else if (group == kAllGroups) {
            error = loadAllGroups(in, guard, options);
        } else {
            error = loadOneGroup(in, guard, options, group, element, setCount);
        }
    }
    return error != nullptr ? CError::add(error, ZEL_HERE, getName()) : nullptr;
}

// Prepares the storage that loadAllGroups() later swaps into current_, so layout and defaults must
// be in place before the stream is read.
void CAudioParam::makeScratch(CAudioParamStorage& scratch) const
{
    scratch.resetLayout(definition_->getLayout());
    // With an equal layout the parameter keeps its own defaults, which may differ from the
    // definition's.
    if (current_.isLayoutValid() && current_.layout() == scratch.layout()) {
        scratch.setDefaults(current_.defaults(), current_.defaultCount(), &current_.dataItems());
        return;
    }
    // Current values of another layout: the definition's defaults.
    const CAudioParamStorage& defaults = definition_->getDefaultValues();
    // The count is in doubles, not elements: 2 default elements of 3 doubles each pass 6.
    scratch.setDefaults(defaults.groupValues(0), defaults.elementCount(0) * defaults.layout().elementSize,
                        &defaults.dataItems());
}

CError* CAudioParam::loadAllGroups(CInputStream& in, const CAudioParamLock& guard,
                                   const CAudioParamChangeOptions& options)
{
    // Read and limited aside: a blob that fails leaves the values, the undo
    // record and the audio side as they were.
    CAudioParamStorage loaded;
    makeScratch(loaded);
    if (CError* error = loaded.load(in))
        return CError::add(error, ZEL_HERE);
    loaded.clampValues(*definition_);

    CAudioParamUndoNotes* undo = options.undo;
    const int32_t before = current_.groupCount();
    // The old values must be recorded before the swap takes them out of current_.
    if (undo != nullptr)
        for (int32_t g = 0; g < before; ++g)
            undo->recordBefore(getName(), g, current_, false);
    current_.swap(loaded);
    const int32_t after = current_.groupCount();
    if (undo != nullptr) {
        // Groups missing on one side are recorded with the last argument true. Going from 2 groups
        // to 4, groups 2 and 3 get such a before record; going from 4 to 2, they get such an after
        // record.
        for (int32_t g = before; g < after; ++g)
            undo->recordBefore(getName(), g, current_, true);
        for (int32_t g = 0; g < after; ++g)
            undo->recordAfter(getName(), g, current_, false);
        for (int32_t g = after; g < before; ++g)
            undo->recordAfter(getName(), g, current_, true);
    }

    // The values are in place; the rest of the change path follows, group
    // by group, and groups the load removed are emptied.
    const CAudioParamLayout layout = current_.layout();
    // Each group is sent whole: from element 0, with its full count and setCount true, so a
    // shorter group also shrinks for the receivers.
    for (int32_t g = 0; g < after; ++g)
        publishChange(makeChange(g, 0, current_.elementCount(g), true, this, layout, current_.groupValues(g),
                                 &current_.dataItems()),
                      guard, options, true);
    // A removed group is sent as zero elements with no values; setCount is what makes that empty
    // it.
    for (int32_t g = after; g < before; ++g)
        publishChange(makeChange(g, 0, 0, true, this, layout, nullptr, &current_.dataItems()), guard, options,
                      false);
    return nullptr;
}

// Takes values from the blob's first group only and applies them to the given group, or to every
// group. What is written depends on element: the whole group, one element, or one more default
// element.
CError* CAudioParam::loadOneGroup(CInputStream& in, const CAudioParamLock& guard,
                                  const CAudioParamChangeOptions& options, int32_t group, int32_t element,
                                  bool setCount)
{
    CAudioParamStorage loaded;
    loaded.resetLayout(definition_->getLayout());
    if (CError* error = loaded.load(in))
        return CError::add(error, ZEL_HERE);
    loaded.clampValues(*definition_);
    // A blob whose first group is empty means a return to the default, not an empty group.
    if (loaded.elementCount(0) < 1) {
        setToDefault(group, element, setCount, &guard, options);
        return nullptr;
    }

    // Starts as one element at position 0 that also sets the count; the branches below adjust it.
    // The change points into loaded, which must therefore outlive the setValues() call.
    CAudioParamChange change =
        makeChange(group, 0, 1, true, this, loaded.layout(), loaded.groupValues(0), &loaded.dataItems());
    const int32_t vectors = current_.defaultVectorCount();
    if (element == kWholeGroup) {
        // A blob with 3 elements writes elements 0 to 2 and makes 3 the group's count.
        change.elementCount = loaded.elementCount(0);
    } else if (group != CAudioParamChange::kEveryGroup) {
        // The stored first value goes to that element.
        change.firstElement = element;
        change.setCount = setCount;
    } else if (element > 0 && element == vectors && current_.layout() == loaded.layout()) {
        // For every group, an element just past the defaults extends them by one: with 2 default
        // elements, element 2 lands here, while 1 or 3 is logged below and changes nothing.
        // Element 0 goes on to setValues().
        growDefaults(loaded.groupValues(0), &loaded.dataItems(), guard, options);
        return nullptr;
    } else if (element > 0) {
        char text[256];
        std::snprintf(text, sizeof text, "Unexpected LoadElement %d (expected %d).", element, vectors);
        // Only logged: loadValues() still reports success to its caller.
        logWithName(text);
        return nullptr;
    }
    setValues(change, &guard, options);
    return nullptr;
}

} // namespace zel
