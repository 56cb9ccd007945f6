/*
 * Keeps a drop-down button in step with the "scale" attribute and turns a chosen item back into a
 * stored factor. Setting one of the scale attributes runs updateButton, which writes the button's
 * title and looks for the matching item. A choice travels from onSelectScale to applyScale, which
 * checks the factor and writes it to the shared attribute between two passes over the open
 * windows. initChilds has to set the references first; where one that is needed does not resolve,
 * the methods return without an error.
 */
#include "UI/Controls/CSelectorScale.h"

#include "Core/CAttrValue.h"
#include "Core/CLog.h"
#include "Core/CSharedAttribute.h"
#include "Core/CStringArray.h"
#include "UI/Controls/CButton.h"
#include "UI/Params/CValueList.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace zel {

namespace {

constexpr char kItemSeparator[] = ";";
// Below this share of itself a host scale counts as none.
constexpr double kEpsilon = 2.2204461e-16;

} // namespace

CString CSelectorScale::titleOf(double factor)
{
    const double percent = std::round(factor * 100.0);
    // Converting a NaN or an infinity to an integer is undefined in C++, so such a factor gives
    // "0%". A factor of 1.25 gives "125%".
    const long long whole = std::isfinite(percent) ? static_cast<long long>(percent) : 0;
    return CString((std::to_string(whole) + "%").c_str());
}

CString CSelectorScale::storedTextOf(double factor)
{
    char text[64];
    // A factor of 1.33333 becomes "1.3333". applyScale also formats refused factors for its log
    // line, and those can be huge: snprintf cuts the text at 63 characters instead of writing past
    // the buffer.
    std::snprintf(text, sizeof text, "%.4f", std::round(factor * 10000.0) / 10000.0);
    return CString(text);
}

CError* CSelectorScale::init()
{
    if (CError* err = CView::init())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CSelectorScale::initChilds()
{
    if (CError* err = CView::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    button_.set(this, CString(), CString(), nullptr, CString("dropdown-button-path"));
    sharedAttribute_.set(this, CString(), CString(), nullptr, CString("shared-attribute"));
    sharedAttribute2_.set(this, CString(), CString(), nullptr, CString("shared-attribute2"));
    if (CError* err = updateButton())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CSelectorScale::updateButton()
{
    CButton* button = button_.resolve();
    if (button == nullptr)
        return nullptr;
    const CString title = titleOf(getAttrDouble(CString("scale")));
    if (CError* err = button->setAttribute(CString("title"), title))
        return CError::add(err, ZEL_HERE, getFullName());
    auto* titles = dynamic_cast<CValueList*>(findObject(CString(kTitlesPath)));
    if (titles == nullptr)
        return nullptr;
    const CString separator(kItemSeparator);
    for (int32_t i = 0; i < titles->getCount(); ++i) {
        const CString& item = titles->getFullItem(i);
        const int32_t at = CValueList::separatorAt(item, separator);
        // The match is made on the rounded title, not on the factor: a scale of 1.2496 gives
        // "125%" and so selects an item "125%;1.25". Items without a separator are passed over.
        if (at < 0 || item.substring(0, at) != title)
            continue;
        if (CError* err = button->setAttributeInt(CString("selected-item"), i))
            return CError::add(err, ZEL_HERE, getFullName());
        return nullptr;
    }
    // No item fits: the button already shows the new title, and "selected-item" stays as it was.
    return nullptr;
}

CError* CSelectorScale::attrScale(CAttrValue&)
{
    if (CError* err = updateButton())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CSelectorScale::attrScale2(CAttrValue&)
{
    if (CError* err = updateButton())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CSelectorScale::attrScaleUsesr(CAttrValue&)
{
    if (CError* err = updateButton())
        return CError::add(err, ZEL_HERE, getFullName());
    // The factor comes from "scale"; the value handed to this setter serves as a trigger.
    if (CError* err = applyScale(getAttrDouble(CString("scale"))))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CSelectorScale::onSelectScale(CAttrMap& args)
{
    CString text = args.readText("text");
    // A list that shows the titles alone hands back the title: the item at
    // "index" of the titles list carries its factor.
    auto* titles = dynamic_cast<CValueList*>(findObject(CString(kTitlesPath)));
    const int32_t index = args.readInt("index", -1);
    if (CValueList::separatorAt(text, CString(kItemSeparator)) < 0 && titles != nullptr && index >= 0 &&
        index < titles->getCount())
        text = titles->getFullItem(index);
    CStringArray pieces;
    text.split(uint32_t(kItemSeparator[0]), pieces, /*skipEmpty=*/false, /*clear=*/true);
    // Empty pieces are kept, so the count tells the form apart: "125%;1.25" goes on, while a text
    // with no separator or with two is dropped without an error.
    if (pieces.count() != 2)
        return nullptr;
    CAttrValue factor;
    factor.setText(pieces[1]);
    // A factor text that is no number falls back to 0.0, which lies below kMinScale, so applyScale
    // refuses it.
    if (CError* err = applyScale(factor.getDouble(0.0)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CSelectorScale::runOnWindows(int32_t mode)
{
    auto* shared = dynamic_cast<CWindowSharedData*>(findObject(CString(CWindowSharedData::kPath)));
    if (shared == nullptr)
        return nullptr;
    // A copy: a window's handler may change the list.
    const CStringArray windows = shared->getWindowList();
    for (const CString& name : windows) {
        auto* window = dynamic_cast<CWindowRenderer*>(findObject(name));
        // The list holds names, and one that finds no window is skipped. An error from a window's
        // event ends the loop, so the windows after it do not get the event.
        if (window == nullptr || window->isClosing())
            continue;
        CAttrMap args;
        args.get("mode").setInt(mode);
        if (CError* err = window->runEvent(CString("update-window-scale"), args))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CSelectorScale::applyScale(double factor)
{
    CSharedAttribute* shared = sharedAttribute_.resolve();
    if (shared == nullptr || sharedAttribute2_.resolve() == nullptr)
        return nullptr;
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused too. The limits 0.25 and 4.0 themselves are accepted.
    if (!(factor >= kMinScale && factor <= kMaxScale)) {
        logWithName(("Refused user scale " + storedTextOf(factor).toStdString()).c_str());
        return nullptr;
    }
    const double hostScale = std::fabs(getRoot()->getAttrDouble(CString("VisualScale")));
    // At 0 both sides are 0 and the inner test holds, so no scale is imposed; at 1.5 the left side
    // is about 3.3e-16 and it fails. Without fabs a negative scale would count as none.
    const bool hostImposes = !(hostScale * kEpsilon >= hostScale);
    if (!hostImposes)
        if (CError* err = runOnWindows(kKeepPosition))
            return CError::add(err, ZEL_HERE, getFullName());
    // An error in the first pass returns before this write and leaves the stored scale alone.
    if (CError* err = shared->setValue(storedTextOf(factor)))
        return CError::add(err, ZEL_HERE, getFullName());
    if (!hostImposes)
        if (CError* err = runOnWindows(kRescale))
            return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
