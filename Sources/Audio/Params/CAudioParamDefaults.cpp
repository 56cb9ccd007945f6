// CAudioParam: restoring defaults (resetValues, setToDefault) and growing the
// fallback defaults by one element.
#include "Audio/Params/CAudioParam.h"

#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamLock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zel {

// Restores values from defaults_ in one of three scopes: all groups, a whole group, or one
// element. Where defaults_ has no matching element, a single element takes fallbackDefault
// instead, while a whole group is emptied. Without a definition, or for a group number outside the
// current ones, nothing changes.
void CAudioParam::resetValues(int32_t group, int32_t element, const CAudioParamLock* outer,
                              const CAudioParamChangeOptions& options, bool fromFirst)
{
    CAudioParamLock guard;
    // The guard is passed on to every setValues below, so the series of changes runs under one
    // hold of the parameter lock.
    acquireParamLock(guard, this, outer);
    if (definition_ == nullptr || group < kAllGroups || group >= current_.groupCount())
        return;

    // One whole group from the default values (emptied where they hold none).
    const auto resetGroup = [&](int32_t g) {
        // The element count is set along with the values, so elements beyond the defaults are
        // dropped: three current elements against two defaults leave two.
        const bool held = defaults_.isLayoutValid() && defaults_.elementCount(g) >= 1;
        const CAudioParamLayout layout = defaults_.isLayoutValid() ? defaults_.layout() : current_.layout();
        setValues(makeChange(g, 0, held ? defaults_.elementCount(g) : 0, true, this, layout, defaults_.groupValues(g),
                             &defaults_.dataItems()),
                  &guard, options);
    };
    if (group == kAllGroups) {
        // The larger count covers both directions: with 3 default groups and 1 current, groups 1
        // and 2 are filled too; with 1 and 3, groups 1 and 2 are emptied.
        const int32_t groups = std::max(defaults_.groupCount(), current_.groupCount());
        for (int32_t g = 0; g < groups; ++g)
            resetGroup(g);
        return;
    }
    if (element == kWholeGroup) {
        resetGroup(group);
        return;
    }
    if (element < 0)
        return;

    // One element: the elements before it that the group lacks first get
    // their fallback defaults, then the element its default.
    if (current_.isLayoutValid())
        for (int32_t j = current_.elementCount(group); j < element; ++j)
            setValues(makeChange(group, j, 1, false, this, current_.layout(), fallbackDefault(j),
                                 &current_.dataItems()),
                      &guard, options);
    // With fromFirst the value comes from element 0 of group 0, while the position written to
    // stays group and element.
    const int32_t sourceGroup = fromFirst ? 0 : group;
    const int32_t sourceElement = fromFirst ? 0 : element;
    if (defaults_.isLayoutValid() && defaults_.elementCount(sourceGroup) > sourceElement)
        setValues(makeChange(group, element, 1, false, this, defaults_.layout(),
                             defaults_.element(sourceGroup, sourceElement), &defaults_.dataItems()),
                  &guard, options);
    else
        setValues(makeChange(group, element, 1, false, this, current_.layout(),
                             fallbackDefault(sourceElement), &current_.dataItems()),
                  &guard, options);
}

// Uses two sources: the fallback defaults of current_ for a numbered group or for all groups, and
// the definition's own default values when the change addresses every group at once through
// kEveryGroup.
void CAudioParam::setToDefault(int32_t group, int32_t element, bool setCount, const CAudioParamLock* outer,
                               const CAudioParamChangeOptions& options)
{
    CAudioParamLock guard;
    acquireParamLock(guard, this, outer);
    if (definition_ == nullptr)
        return;
    const CAudioParamLayout layout = current_.layout();
    const CAudioParamData* items = &current_.dataItems();
    // Group 0 holds the fallback defaults; any other group becomes empty.
    const auto toFallback = [&](int32_t g) {
        if (g == 0)
            setValues(makeChange(0, 0, current_.defaultVectorCount(), true, this, layout, current_.defaults(), items),
                      &guard, options);
        else
            setValues(makeChange(g, 0, 0, true, this, layout, nullptr, items), &guard, options);
    };
    const CAudioParamStorage& definitionDefaults = definition_->getDefaultValues();
    const CAudioParamLayout definitionLayout = definition_->getLayout();

    if (group == kAllGroups) {
        // At least group 0 is written, so a parameter with no groups yet still receives its
        // fallback defaults.
        const int32_t groups = std::max(1, current_.groupCount());
        for (int32_t g = 0; g < groups; ++g)
            toFallback(g);
    } else if (element == kWholeGroup && group == CAudioParamChange::kEveryGroup) {
        // Re-initialised from the definition.
        setValues(makeChange(CAudioParamChange::kEveryGroup, 0, definitionDefaults.elementCount(0), true, this,
                             definitionLayout, definitionDefaults.groupValues(0), &definitionDefaults.dataItems()),
                  &guard, options);
    } else if (element == kWholeGroup) {
        toFallback(group);
    } else if (group != CAudioParamChange::kEveryGroup) {
        // Only here does the caller's setCount matter; the other changes made from this method all
        // pass true.
        setValues(makeChange(group, element, 1, setCount, this, layout, fallbackDefault(element), items),
                  &guard, options);
    } else if (element <= 0) {
        setValues(makeChange(CAudioParamChange::kEveryGroup, 0, 1, true, this, definitionLayout,
                             definitionDefaults.element(0, 0), &definitionDefaults.dataItems()),
                  &guard, options);
    } else if (element == current_.defaultVectorCount() && layout == definitionLayout) {
        // The list grows by one vector at a time: with 2 vectors present only element 2 is
        // accepted. Its value is the definition's element 2 if group 0 there has more than two,
        // otherwise element 0.
        const int32_t source = definitionDefaults.elementCount(0) > element ? element : 0;
        growDefaults(definitionDefaults.element(0, source), &definitionDefaults.dataItems(), guard, options);
    } else {
        char text[512];
        std::snprintf(text, sizeof text, "Unexpected Element %d (expected %d), param '%s'.", element,
                      current_.defaultVectorCount(), getName().narrowCopy().c_str());
        logWithName(text);
    }
}

// Rebuilds the whole fallback list with one vector appended and sends it as a change to every
// group. The caller must have checked that extra has the current layout, because up to elementSize
// doubles are read from it.
void CAudioParam::growDefaults(const double* extra, const CAudioParamData* extraItems, const CAudioParamLock& guard,
                               const CAudioParamChangeOptions& options)
{
    const CAudioParamLayout layout = current_.layout();
    const int32_t esize = layout.elementSize;
    const int32_t vectors = current_.defaultVectorCount();
    CArray<double, 8> values;
    values.resize((vectors + 1) * esize);
    if (vectors > 0)
        std::memcpy(values.data(), current_.defaults(), size_t(vectors) * size_t(esize) * sizeof(double));
    // The record re-initialises the current values, which drop their own
    // items first: it refers to a copy of them, with the new default's item.
    CAudioParamData items;
    if (layout.holdsItems()) {
        items.assign(current_.dataItems());
        values[vectors] = items.copyItemOrEmpty(CAudioParamData::idFromValue(extra[0]), extraItems, layout.dataType);
    } else {
        // With 2 vectors of 3 components, values has 9 slots: the copy above fills 0 to 5 and
        // extra goes to 6 to 8.
        std::memcpy(values.data() + vectors * esize, extra, size_t(esize) * sizeof(double));
    }
    setValues(makeChange(CAudioParamChange::kEveryGroup, 0, vectors + 1, true, this, layout, values.data(), &items),
              &guard, options);
}

} // namespace zel
