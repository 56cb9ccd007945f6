// The condition language of the state switch: compiling "if" texts, the UI
// parameters they need, and evaluating the programs.

#include "Core/CStringArray.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CStateSwitch.h"
#include "UI/Params/CUIParam.h"

#include <string>

namespace zel {

namespace {

// Bridge part and value part of one condition text, split at "=".
struct ConditionParts {
    // Until `buildExpression` strips them, the bridge side may still carry "[n]" and a trailing
    // "!", and the value side a leading "!".
    CString bridge;
    CString values;
};

// The first "[" and the first "]" after it: the element between them (0
// when it is no integer), the bridge before them. Without both, nothing.
void takeElement(CString& bridge, int32_t& element)
{
    const int32_t open = bridge.find(CString("["));
    if (open < 0)
        return;
    const int32_t close = bridge.find(CString("]"), open + 1);
    if (close < 0)
        return;
    // The element is read before the next line cuts the brackets off. For "ui.mode-bridge[2]" the
    // brackets stand at 14 and 16, so one character, "2", is converted and the first 14 characters
    // remain as the bridge.
    element = bridge.substring(open + 1, uint32_t(close - open - 1)).toInt(0);
    bridge = bridge.substring(0, uint32_t(open)).trim();
}

bool startsWithBang(const CString& text)
{
    return text.length() > 0 && text.at(0) == '!';
}

} // namespace

// Splitting at "|" first and "&" second makes "&" bind tighter: "a = 1 & b = 2 | c = 3" becomes
// two groups, the first with two conditions.
CError* CStateSwitch::buildExpression(const CString& text, CStateConditionProgram& program)
{
    CStringArray groupTexts;
    text.split('|', groupTexts, true, true);
    if (groupTexts.count() == 0)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CStateSwitch_buildExpression_CondGroupsEmpty Condition group list cannot be empty: "
                           "'%1'",
                           text);
    for (const CString& groupText : groupTexts) {
        CStateConditionGroup* group = program.groups.add();
        CStringArray conditionTexts;
        groupText.split('&', conditionTexts, true, true);
        // A group without conditions would come out true in `evaluateCondition`, because nothing
        // there could clear `holds`; an empty list is therefore an error.
        if (conditionTexts.count() == 0)
            return CError::add(nullptr, ZEL_HERE, getFullName(),
                               "@zelstr_CStateSwitch_buildExpression_CondsEmpty Condition list cannot be empty: '%1'",
                               groupText);
        for (const CString& conditionText : conditionTexts) {
            CStateCondition* condition = group->conditions.add();
            CStringArray sides;
            conditionText.split('=', sides, true, true);
            ConditionParts parts;
            // "!=" is not split as an operator of its own: "b != 0" falls apart into "b !" and
            // "0", and the "!" left on the bridge side is picked up below.
            if (sides.count() == 2) {
                parts.bridge = sides[0].trim();
                parts.values = sides[1].trim();
            } else if (sides.count() == 1) {
                // A text without "=" is a value list for the default bridge, so `defaultBridge_`
                // has to be set before such a condition is compiled.
                if (defaultBridge_.isEmpty())
                    return CError::add(nullptr, ZEL_HERE, getFullName(),
                                       "@zelstr_CStateSwitch_buildExpression_NoDefBridge Default bridge name is not "
                                       "set.");
                parts.bridge = defaultBridge_;
                parts.values = sides[0].trim();
            } else {
                return CError::add(nullptr, ZEL_HERE, getFullName(),
                                   "@zelstr_CStateSwitch_buildExpression_BadSyntax Invalid 'if' attribute syntax.");
            }

            if (parts.bridge.length() > 0 && parts.bridge.at(parts.bridge.length() - 1) == '!') {
                condition->negate = true;
                parts.bridge = parts.bridge.substring(0, parts.bridge.length() - 1).trim();
            }
            // This must follow the removal of the "!". `takeElement` drops whatever stands after
            // the "]", so with "b[2] !" the negation would be lost if the brackets were taken
            // first.
            takeElement(parts.bridge, condition->element);
            condition->bridge = parts.bridge;
            // The flag is set, not toggled: a "!" on both sides still negates once.
            if (startsWithBang(parts.values)) {
                condition->negate = true;
                parts.values = parts.values.substring(1).trim();
            }

            CStringArray words;
            parts.values.split(' ', words, true, true);
            if (words.count() == 0)
                return CError::add(nullptr, ZEL_HERE, getFullName(),
                                   "@zelstr_CStateSwitch_buildExpression_ValuesEmpty Value list cannot be empty: '%1'",
                                   conditionText);
            for (const CString& word : words) {
                // The one permitted "!" is already gone here, so both "0 !1" and "!!0" end in this
                // error.
                if (startsWithBang(word))
                    return CError::add(nullptr, ZEL_HERE, getFullName(),
                                       "@zelstr_CStateSwitch_buildExpression_NotNotAllowed The '!' sign is only "
                                       "allowed before the list of values: '%1'",
                                       parts.values);
                // The fallback 0 is also a valid value; only the flag tells "0" from a word that
                // is no integer.
                bool ok = false;
                const int32_t value = word.toInt(0, &ok);
                if (!ok)
                    return CError::add(nullptr, ZEL_HERE, getFullName(),
                                       "@zelstr_CStateSwitch_buildExpression_InvalidValue Invalid integer value '%1'",
                                       word);
                condition->values.add(value);
            }

            if (CError* error = ensureUIParam(condition->bridge))
                return CError::add(error, ZEL_HERE, getFullName());
        }
    }
    return nullptr;
}

CError* CStateSwitch::ensureUIParam(const CString& bridgeName)
{
    // Conditions that share a bridge share one parameter, as long as they name it by the key it
    // registered under.
    if (params_.contains(bridgeName))
        return nullptr;
    CParamBridge* bridge = nullptr;
    if (CError* error = findObjectChecked(bridge, bridgeName))
        return CError::add(error, ZEL_HERE, getFullName());
    CAttrMap attributes;
    attributes.get("bridge").setText(bridge->getFullName());
    attributes.get("element").setText("{*/^ element}");
    // The new parameter gets the switch's own group selector, so its current group is chosen the
    // same way and the conditions read that group.
    attributes.get("group-selector").setText(getAttrString("group-selector"));
    // The new parameter registers with this switch while it initialises,
    // under its bridge's full name.
    CObject* made = nullptr;
    if (CError* error =
            createChild(&made, CString(kUIParamTemplate), CString(kDynamicParamName), true, &attributes, nullptr))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

// True as soon as one group holds, and a group holds when none of its conditions fails. A program
// without groups is false.
bool CStateSwitch::evaluateCondition(const CStateConditionProgram& program)
{
    for (const CStateConditionGroup* group : program.groups) {
        bool holds = true;
        for (const CStateCondition* condition : group->conditions) {
            CUIParam* const* param = params_.lookup(condition->bridge);
            if (param == nullptr) {
                // Skipped: a condition without its parameter does not make
                // the group false.
                logWithName(("No UIParam for " + condition->bridge.toStdString()).c_str());
                continue;
            }
            // The element counts from the parameter's own offset: with offset 4, "[2]" reads
            // element 6. Just the first component is compared, after rounding to an integer.
            const int32_t value = roundToInt32((*param)->getValue(condition->element).v[0]);
            bool found = false;
            for (int32_t i = 0; i < condition->values.count() && !found; ++i)
                found = condition->values[i] == value;
            // The condition fails when the two flags are equal. For "b != 0 1" and value 1, both
            // are true and the group fails; for value 2, `found` is false and the next condition
            // is tried.
            if (found == condition->negate) {
                holds = false;
                break;
            }
        }
        if (holds)
            return true;
    }
    return false;
}

} // namespace zel
