/*
 * Turns writes to a UI parameter into calls on its bridge or, without one, into text stored in a
 * shared attribute or the parameter's own value attribute. The setters and resetToDefault first
 * call flushEditStart: beginEdit only records the bracket, the undo action opens at the first
 * write, and the outermost endEdit submits it. Numeric writes without a bridge use component 0 of
 * one record and pass through setSimpleAttrValue and then setValueString.
 */
#include "UI/Params/CUIParam.h"

#include "Audio/Params/CAudioParamConverter.h"
#include "Core/CSharedAttribute.h"

#include <algorithm>
#include <cmath>

// The UI parameter's writes and its edit bracket.

namespace zel {

namespace {

// The fraction digits of a value written in the modes without a bridge.
constexpr uint32_t kSimpleDecimals = 4;
// Ten to the power of kSimpleDecimals; the two must change together, because the scaled integer is
// formatted with that many fraction digits. 0.25 becomes 2500 with four digits.
constexpr double kSimpleScale = 10000.0;

} // namespace

void CUIParam::setValue(int32_t element, int32_t group, const CUIParamValue& plain)
{
    // Has to run before the write, so that the bridge already has the bracket's undo action open
    // when the value changes.
    flushEditStart();
    if (!isActive())
        return;
    if (bridge_ != nullptr)
        bridge_->setValue(groupOf(group), elementOffset_ + element, plain);
    else
        CError::logAndRelease(setSimpleAttrValue(plain.v[0]));
}

void CUIParam::setNormValue(int32_t element, int32_t group, const CUIParamValue& norm)
{
    flushEditStart();
    if (!isActive())
        return;
    if (bridge_ != nullptr)
        bridge_->setNormValue(groupOf(group), elementOffset_ + element, norm);
    else
        CError::logAndRelease(setSimpleAttrValue(norm.v[0]));
}

void CUIParam::setValues(int32_t element, int32_t count, const CUIParamValue* norms, bool isReplacing, int32_t group)
{
    flushEditStart();
    if (!isActive())
        return;
    if (bridge_ != nullptr)
        bridge_->setValues(groupOf(group), elementOffset_ + element, count, norms, isReplacing);
    else if (count >= 1 && norms != nullptr)
        CError::logAndRelease(setSimpleAttrValue(norms[0].v[0]));
}

void CUIParam::setValueText(int32_t element, const CString& text, int32_t component)
{
    flushEditStart();
    if (!isActive())
        return;
    if (bridge_ != nullptr)
        bridge_->setValueText(currentGroup_, elementOffset_ + element, component, text);
    else
        CError::logAndRelease(setValueString(text));
}

void CUIParam::setKindTwoValue(int32_t element, int32_t component, const CBuffer& bytes)
{
    flushEditStart();
    if (bridge_ == nullptr || !isActive())
        return;
    bridge_->setKindTwoValue(currentGroup_, elementOffset_ + element, component, bytes);
}

CError* CUIParam::setSimpleAttrValue(double x)
{
    // A NaN would also slip past the magnitude test below, since comparisons with it are false,
    // and reach the integer cast.
    if (!std::isfinite(x))
        return nullptr;
    // In simple mode the input is a position from 0 to 1 within the range: with a minimum of 20
    // and a maximum of 120, 0.25 gives 45 and 1.5 is clamped to 120.
    if (simple_)
        x = simpleMin_ + (simpleMax_ - simpleMin_) * std::clamp(x, 0.0, 1.0);
    const double scaled = CAudioParamConverter::roundHalfAway(x * kSimpleScale);
    // Far beyond any setting; keeps the conversion defined.
    if (std::fabs(scaled) > 9.0e18)
        return nullptr;
    CString text;
    text.setFixed(int64_t(scaled), kSimpleDecimals);
    if (CError* error = setValueString(text))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CUIParam::setValueString(const CString& text)
{
    // A shared attribute takes precedence over simple mode, and on this path valueText_ is not
    // touched and no event is raised here.
    if (sharedAttribute_ != nullptr) {
        if (CError* error = sharedAttribute_->setValue(text))
            return CError::add(error, ZEL_HERE, getFullName());
        return nullptr;
    }
    if (!simple_)
        return nullptr;
    if (CError* error = setAttribute(CString(kValueAttr), text))
        return CError::add(error, ZEL_HERE, getFullName());
    // Updated after setAttribute succeeds, so a failure keeps the old text, and before the event,
    // so a listener that reads valueText_ finds the new one.
    valueText_ = text;
    if (CError* error = raiseEvent(CString(kValueChangedEvent)))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CUIParam::resetToDefault(int32_t element, bool doCreateUndo, bool useFirstElement, int32_t group, uint32_t undoId)
{
    flushEditStart();
    if (bridge_ != nullptr) {
        if (isActive())
            bridge_->resetValues(groupOf(group), elementOffset_ + element, undoId, doCreateUndo, useFirstElement);
        return;
    }
    const CString& text =
        sharedAttribute_ != nullptr ? sharedAttribute_->getDefaultValue() : getAttrString("simple-def-value");
    double value = 0.0;
    if (!CAudioParamConverter::parseNumber(text, value))
        value = 0.0;
    // setSimpleAttrValue expects a position from 0 to 1 in simple mode; a plain default of 45
    // passed directly would be clamped to 1 and store the maximum.
    if (simple_)
        value = simpleNorm(value);
    CError::logAndRelease(setSimpleAttrValue(value));
}

void CUIParam::copyGroup(int32_t source, int32_t target)
{
    if (bridge_ == nullptr || !isActive())
        return;
    const int32_t count = bridge_->getElementCount(source);
    CArray<CUIParamValue, 8> records;
    records.resize(count);
    for (int32_t e = 0; e < count; ++e)
        bridge_->getNormValues(source, e, records[e]);
    // The copy is an undo action of its own on the target group, separate from the edit bracket,
    // and starts once the source values have been read. Elements run from 0, without
    // elementOffset_.
    bridge_->beginUndo(target, false, CParamBridge::kNoMergeId, nullptr, false);
    bridge_->setValues(target, 0, count, records.data(), true);
    bridge_->finishUndo();
}

void CUIParam::copyValuesFromGroup(int32_t sourceGroup)
{
    // Copying a group onto itself would open an undo action for no change.
    if (sourceGroup != currentGroup_)
        copyGroup(sourceGroup, currentGroup_);
}

void CUIParam::copyValuesToGroup(int32_t targetGroup)
{
    if (targetGroup != currentGroup_)
        copyGroup(currentGroup_, targetGroup);
}

// --- edit bracket

void CUIParam::beginEdit(bool mergeable, int32_t mergeId, const CGroupList* groups, bool usesAttachedAction)
{
    // Only the outermost call sets the options; a nested one just deepens the bracket. Two begins
    // and two ends give one action with the first begin's options, submitted at the second end.
    // The groups are copied because the action opens later.
    if (editDepth_ == 0) {
        editStartPending_ = true;
        editMergeable_ = mergeable;
        editMergeId_ = mergeId;
        editUsesAttachedAction_ = usesAttachedAction;
        editGroups_.clear();
        if (groups != nullptr)
            editGroups_ = *groups;
    }
    ++editDepth_;
}

void CUIParam::clearEditState()
{
    editStartPending_ = false;
    editMergeable_ = false;
    editUsesAttachedAction_ = false;
    editMergeId_ = CParamBridge::kNoMergeId;
    editGroups_.clear();
}

void CUIParam::flushEditStart()
{
    if (editStartPending_ && bridge_ != nullptr && isActive()) {
        bridge_->beginUndo(currentGroup_, editMergeable_, editMergeId_, editGroups_.isEmpty() ? nullptr : &editGroups_,
                           editUsesAttachedAction_);
        // An attached action is the change set's to submit, not this
        // bracket's.
        editChanged_ = !editUsesAttachedAction_;
    }
    // Cleared after the first write, so further writes in the bracket join the open action instead
    // of starting another.
    clearEditState();
}

void CUIParam::endEdit(bool cancel)
{
    // An end without a begin is ignored, which keeps the depth from going negative.
    if (editDepth_ == 0)
        return;
    if (--editDepth_ != 0)
        return;
    // Cancelling skips the submission; values already written are not restored here.
    if (editChanged_ && !cancel && bridge_ != nullptr && isActive())
        bridge_->finishUndo();
    // A start never completed goes too: a later write outside any bracket
    // would otherwise open an action that no bracket submits.
    editChanged_ = false;
    clearEditState();
}

} // namespace zel
