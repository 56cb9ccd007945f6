/*
 * Appends the filter stages of several generators to one list, giving each generator its own
 * scaled copy of the inputs. Items resolve their generator and number lists in their init; the
 * chain collects the items in initChilds and walks the nesting there, so that generate can recurse
 * without a depth check of its own. Items run in child order, which decides the order of the
 * stages.
 */
#include "Audio/Filters/CAudioFilterSerialGen.h"

#include <cmath>

namespace zel {

CAudioFilterSerialGen::~CAudioFilterSerialGen() = default;

CError* CAudioFilterSerialGen::initChilds()
{
    if (CError* err = CAudioFilterGen::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    // Cleared first, so that a repeated call does not list the items twice.
    items_.clear();
    for (CObject* child : getChildren())
        if (auto* item = dynamic_cast<CAudioFilterSerialGenItem*>(child))
            items_.add(item);
    bool tooDeep = false;
    if (leadsBack(this, 0, tooDeep))
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioFilterSerialGen_initChilds_Cycle The serial filter contains itself.");
    if (tooDeep)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioFilterSerialGen_initChilds_TooDeep Serial filters are nested more than %1 "
                           "levels deep.",
                           CString::fromInt(kMaxNesting));
    return nullptr;
}

bool CAudioFilterSerialGen::leadsBack(const CAudioFilterSerialGen* chain, int depth, bool& tooDeep) const
{
    // This chain is depth 0, so 32 chains in a line are walked and the 33rd sets the flag. The
    // limit also ends the walk on a loop further down that never comes back to this chain.
    if (depth >= kMaxNesting) {
        tooDeep = true;
        return false;
    }
    for (const CAudioFilterSerialGenItem* item : chain->items_) {
        const auto* inner = dynamic_cast<const CAudioFilterSerialGen*>(item->getGen());
        if (inner == this)
            return true;
        if (inner != nullptr && leadsBack(inner, depth + 1, tooDeep))
            return true;
    }
    return false;
}

void CAudioFilterSerialGen::generate(CAudioFilterStageList& stages, const CAudioFilterGenInputs& inputs,
                                     CDCDAWContext* context, double sampleRate)
{
    CArray<double, 8> values;
    values.resize(inputs.count > 0 ? inputs.count : 0);
    for (const CAudioFilterSerialGenItem* item : items_) {
        if (item->getGen() == nullptr)
            continue;
        // The values start from the caller's inputs for each item, not from the previous item's
        // result; only the buffer is reused.
        for (int32_t j = 0; j < values.count(); ++j)
            values[j] = item->adjust(j, inputs.values[j]);
        const CAudioFilterGenInputs adjusted = {inputs.names, inputs.count, values.data(), inputs.extra};
        item->getGen()->generate(stages, adjusted, context, sampleRate);
    }
}

CAudioFilterSerialGenItem::~CAudioFilterSerialGenItem() = default;

CError* CAudioFilterSerialGenItem::init()
{
    if (CError* err = CObject::init())
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = findObjectByAttr(gen_, "fltgen", true))
        return CError::add(err, ZEL_HERE, getFullName());
    appendNumberList(getAttrString("adjust"), multipliers_, 1.0);
    appendNumberList(getAttrString("adjust-pow"), exponents_, 1.0);
    return nullptr;
}

double CAudioFilterSerialGenItem::adjust(int32_t j, double value) const
{
    // Positions past the end of a list count as 1.0. With multiplier 0.5 and exponent 2, the value
    // 3 becomes 9 * 0.5 = 4.5.
    const double m = j < multipliers_.count() ? multipliers_[j] : 1.0;
    const double e = j < exponents_.count() ? exponents_[j] : 1.0;
    // pow with the exponent 1 gives the value itself
    return (e == 1.0 ? value : std::pow(value, e)) * m;
}

} // namespace zel
