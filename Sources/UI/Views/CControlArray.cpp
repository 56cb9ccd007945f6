// CControlArray: its children, their captions and the UI parameters it
// follows.

#include "UI/Views/CControlArray.h"

#include "Core/CAttrValue.h"
#include "Core/CStringArray.h"
#include "Other/CAudioInterfaceClient.h"
#include "UI/CListItemText.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Params/CDynListValueList.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CLayoutEngine.h"
#include "UI/Views/CViewArea.h"

#include <string>

namespace zel {

namespace {

// Keeps one child view per object in step with a count, a list of titles and a set of values.
// init() reads the attributes, and initChilds() then makes the first objects from the title list
// or a fixed count. After that, setObjectCount() creates or removes children, while
// updateObjects() pushes values, captions and the error state into those that exist; list events,
// disabling and changes of the count or values parameter lead to one of the two. Both pass the
// result of getObjectValue() to captionFor(), so with a bound list that number is a position in it
// and not the raw parameter value.
constexpr char kErrorState[] = "error";
constexpr char kObjectValue[] = "object-value";
constexpr char kObjectValueTitle[] = "object-value-title";
constexpr char kObjectValueList[] = "object-value-list";
constexpr char kObjectTitle[] = "object-title";
constexpr char kValueListUpdateEvent[] = "object-value-list-update";
// The list of the dynamic list that holds the values.
constexpr int32_t kValuesList = 0;

CString objectName(int32_t i)
{
    return CString((std::string("object") + std::to_string(i)).c_str());
}

} // namespace

CControlArray::CControlArray() = default;

CControlArray::~CControlArray() = default;

CError* CControlArray::init()
{
    if (CError* err = CView::init())
        return CError::add(err, ZEL_HERE, getFullName());
    interfaceClient_.set(this, CString(), CString(), nullptr, CString("interface-client"));
    // The client is optional: without one the change set is left as it is and init() goes on.
    if (CAudioInterfaceClient* client = interfaceClient_.resolve())
        changeSet_.setInterfaceClient(client);
    isAttrMode_ = getAttrBool(CString("is-attr-mode"));
    isCallPopupResult_ = getAttrBool(CString("is-call-popup-result"));
    isDisableValuesUpdate_ = getAttrBool(CString("is-disable-values-update"));
    isIgnoreInactiveValues_ = getAttrBool(CString("is-ignore-inactive-values"));
    isUniqueValuesOnly_ = getAttrBool(CString("is-unique-values-only"));
    unknownValueChar_ = getAttrString(CString("unknown-value-char"));
    valueSeparatorChar_ = getAttrString(CString("value-separator-char"));
    objectTag_ = getAttrString(CString("object-tag"));
    // Children are created from this tag, so an array without one could never make an object and
    // fails here instead.
    if (objectTag_.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(), "@zelstr_CControlArray_init_NoTag Object tag not defined.");
    return nullptr;
}

CError* CControlArray::initChilds()
{
    if (CError* err = CView::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    titleList_.set(this, CString(), CString(), nullptr, CString("object-title-list"));
    titleList_.listen(CString("values-changed"), CString("object-title-list-update"));
    // A title list that resolves decides the count. The attribute is read only when there is also
    // no count parameter, since that parameter sets the count through updateUIParam().
    if (CValueList* titles = titleList_.resolve()) {
        if (CError* err = setObjectCount(titles->getCount()))
            return CError::add(err, ZEL_HERE, getFullName());
    } else if (countParam_ == nullptr) {
        const int32_t count = getAttrInt(CString("object-count"));
        // -1 means that no count is given; another negative number reaches setObjectCount(), which
        // takes it as 0.
        if (count != -1) {
            if (CError* err = setObjectCount(count))
                return CError::add(err, ZEL_HERE, getFullName());
        }
    }
    // Raised last, so that a handler finds the objects made from the title list or the attribute.
    if (CError* err = raiseEvent(CString(kReadyEvent)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Returns at once when a list already resolves, so callers can run it before each use of the list.
CError* CControlArray::bindObjectValueList()
{
    if (valueList_.resolve() != nullptr)
        return nullptr;
    // Binding runs "object-value-list-update", which refreshes the objects
    // and so would bind again while no list resolves.
    bindingValueList_ = true;
    CError* err = CDynListValueList::bindValueList(this, valueList_, CString(kObjectValueList),
                                                   CString(kValueListUpdateEvent), false);
    // Cleared before the error is looked at; otherwise a failed bind would make
    // onObjectValueListUpdate() ignore later list changes.
    bindingValueList_ = false;
    if (err != nullptr)
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

void CControlArray::fetchValueCaptions(CStringArray& texts)
{
    // With no list bound, the texts stay as the caller passed them, and captionFor() then finds no
    // caption for the values.
    CDynListObject* list = valueList_.resolve();
    if (list == nullptr)
        return;
    list->clearList(kValuesList);
    list->getItems(kValuesList, texts);
}

// The value is a position in the captions. One outside them, such as the -1 of an unknown value,
// gives the unknown-value text, which the callers compare against to choose the error state.
CString CControlArray::captionFor(int32_t v, const CStringArray& captions) const
{
    if (v < 0 || v >= captions.count())
        return unknownValueChar_;
    // A not-available item is shown without its marker.
    CString caption = markListItemNA(captions[v], kUnmarkListItemNA);
    if (!valueSeparatorChar_.isEmpty()) {
        // Cuts at the last separator and drops what follows it: with "/" as separator, "A/B/C"
        // becomes "A/B". A caption without the separator stays whole.
        const int32_t at = caption.findLast(valueSeparatorChar_);
        if (at >= 0)
            caption = caption.substring(0, uint32_t(at));
    }
    return caption;
}

CView* CControlArray::stateViewOf(CView* child) const
{
    const CString& path = child->getAttrString(CString("object-state-path"));
    if (path.isEmpty())
        return child;
    auto* view = dynamic_cast<CView*>(child->findObject(path));
    // A path that finds nothing, or finds an object that is no view, falls back to the child, so
    // callers can use the result without a null check.
    return view != nullptr ? view : child;
}

int32_t CControlArray::getObjectValue(int32_t i)
{
    // In attribute mode the objects all share the array's one value, so the index plays no part.
    if (isAttrMode_)
        return getAttrInt(CString(kObjectValue));
    if (valuesParam_ == nullptr)
        return -1;
    // Makes the value relative to the parameter's minimum, rounding both first: value 5 with
    // minimum 2 gives 3. Without a list this is already the result.
    const int32_t index =
        roundToInt32(valuesParam_->getValue(i).v[0]) - roundToInt32(valuesParam_->getMinValue(0));
    CDynListObject* list = valueList_.resolve();
    if (list == nullptr)
        return index;
    // The position of the item with that value.
    CStringArray texts;
    list->clearList(kValuesList);
    list->getItems(kValuesList, texts);
    // The texts only bound the search; the comparison is on item ids, and the first match wins.
    // With ids 7, 3, 9 and an index of 3 the result is position 1.
    for (int32_t p = 0; p < texts.count(); ++p)
        if (list->getItemId(kValuesList, p) == index)
            return p;
    return -1;
}

void CControlArray::queueLayout()
{
    // An array without an area or a layout engine has nothing to queue, and that is no error.
    CViewArea* area = getArea();
    if (area == nullptr || area->getEngine() == nullptr)
        return;
    area->setForceReport(true);
    area->getEngine()->queueAreaUpdate(area);
}

// Works on the difference only, so children that stay are not made again: from 3 to 5 creates
// objects 3 and 4, from 5 to 3 removes 4 and then 3. An equal count returns without refreshing
// titles or captions, which is left to the caller.
CError* CControlArray::setObjectCount(int32_t n)
{
    // A faulty count below zero means no objects.
    n = n < 0 ? 0 : n;
    const int32_t current = objects_.count();
    if (n == current)
        return nullptr;
    if (n < current) {
        // The surplus children are all hidden before the first is released. An error here returns
        // with the list of objects still complete.
        for (int32_t i = n; i < current; ++i) {
            if (CError* err = objects_[i]->setAttributeInt(CString("is-hidden"), 1))
                return CError::add(err, ZEL_HERE, getFullName());
        }
        // Runs backwards so that removing an entry does not shift those still to be removed. The
        // entry goes together with the release, as the array must not keep a pointer to a view it
        // has given up.
        for (int32_t i = current - 1; i >= n; --i) {
            objects_[i]->releaseBridged();
            objects_.removeAt(i);
        }
        queueLayout();
        return nullptr;
    }

    // Stays empty without a title list, and the new children then get the unknown-value text as
    // their title.
    CStringArray titles;
    if (CValueList* list = titleList_.resolve())
        titles = list->getShownItems();
    // Must come before the captions are fetched, or the first children would be created without
    // the captions of their values.
    if (CError* err = bindObjectValueList())
        return CError::add(err, ZEL_HERE, getFullName());
    CStringArray captions;
    fetchValueCaptions(captions);
    CDynListObject* list = valueList_.resolve();
    const bool disabled = isDisabledInTree();
    for (int32_t i = current; i < n; ++i) {
        const int32_t v = getObjectValue(i);
        const CString caption = disabled ? CString() : captionFor(v, captions);
        CAttrMap attrs;
        // The index counts from 0 and the "incr" form from 1, so the first object gets 0 and 1.
        attrs.get("object-index").setInt(i);
        attrs.get("object-index-incr").setInt(i + 1);
        attrs.get(kObjectTitle).setText(i < titles.count() ? titles[i] : unknownValueChar_);
        attrs.get(kObjectValue).setInt(v);
        attrs.get(kObjectValueTitle).setText(caption);
        if (list != nullptr)
            attrs.get(kObjectValueList).setText(list->getFullName());
        CView* child = nullptr;
        if (CError* err = createChild<CView>(&child, objectTag_, objectName(i), true, &attrs, nullptr))
            return CError::add(err, ZEL_HERE, getFullName());
        // Added before its state is set: if that fails, the child is still counted, and a later
        // call goes on with the next index instead of creating the same name again.
        objects_.add(child);
        if (caption.isEmpty() || caption == unknownValueChar_) {
            if (CError* err = stateViewOf(child)->setState(CString(kErrorState), true))
                return CError::add(err, ZEL_HERE, getFullName());
        }
    }
    queueLayout();
    return nullptr;
}

CError* CControlArray::updateObjects()
{
    // Until the array's children are initialised the values given at
    // creation stand (an array made at run time never reaches the loaded
    // stage, so that stage is not waited for).
    if (getStage() < kStageChildrenInitialised)
        return nullptr;
    if (CError* err = bindObjectValueList())
        return CError::add(err, ZEL_HERE, getFullName());
    // With this option, a missing or inactive values parameter leaves the children showing what
    // they last showed.
    if (isIgnoreInactiveValues_ && (valuesParam_ == nullptr || !valuesParam_->isActive()))
        return nullptr;
    CStringArray captions;
    fetchValueCaptions(captions);
    const bool disabled = isDisabledInTree();
    for (int32_t i = 0; i < objects_.count(); ++i) {
        CView* child = objects_[i];
        const int32_t v = getObjectValue(i);
        if (CError* err = child->setAttributeInt(CString(kObjectValue), v))
            return CError::add(err, ZEL_HERE, getFullName());
        CString caption = captionFor(v, captions);
        // While disabled, the caption is blanked and the error state is left as it was.
        if (disabled) {
            caption = CString();
        } else {
            CView* stateView = stateViewOf(child);
            // The state is removed as well as set, so a child recovers once its value has a
            // caption again.
            CError* err = caption == unknownValueChar_ ? stateView->setState(CString(kErrorState), false)
                                                       : stateView->unsetState(CString(kErrorState), false);
            if (err != nullptr)
                return CError::add(err, ZEL_HERE, getFullName());
        }
        if (CError* err = child->setAttribute(CString(kObjectValueTitle), caption))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CControlArray::onObjectTitleListUpdate()
{
    CValueList* list = titleList_.resolve();
    if (list == nullptr)
        return nullptr;
    const CStringArray titles = list->getShownItems();
    // Gives titles to newly made children only; the loop below is needed for those that already
    // existed, whose titles may have changed while the count did not.
    if (CError* err = setObjectCount(titles.count()))
        return CError::add(err, ZEL_HERE, getFullName());
    for (int32_t i = 0; i < objects_.count(); ++i) {
        const CString& title = i < titles.count() ? titles[i] : unknownValueChar_;
        if (CError* err = objects_[i]->setAttribute(CString(kObjectTitle), title))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CControlArray::onObjectValueListUpdate()
{
    // The function that is binding reads the captions itself afterwards, so the event can be
    // dropped.
    if (bindingValueList_)
        return nullptr;
    if (isAttrMode_) {
        if (CError* err = updateObjects())
            return CError::add(err, ZEL_HERE, getFullName());
        return nullptr;
    }
    // Goes through the virtual updateUIParam(), as a parameter change does, so an override sees
    // list changes too.
    if (valuesParam_ != nullptr) {
        if (CError* err = updateUIParam(valuesParam_))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CControlArray::attrElement(CAttrValue& value)
{
    // Selects which set of saved values onToggleDefaultValue() uses; the children are not
    // refreshed.
    element_ = value.getInt(0);
    return nullptr;
}

CError* CControlArray::attrSelectedObject(CAttrValue& value)
{
    // Once a selected-object parameter is registered, the selection follows it and the attribute
    // is ignored.
    if (selectedObjectParam_ == nullptr)
        selectedObject_ = value.getInt(0);
    return nullptr;
}

// --- UI parameters and disabling

void CControlArray::onUIParamRegistered(CUIParam* param)
{
    // updateUIParam() recognises parameters by the pointers stored here, so one with another name
    // has no effect there.
    const CString& name = param->getName();
    if (name == CString(kCountParamName))
        countParam_ = param;
    else if (name == CString(kSelectedObjectParamName))
        selectedObjectParam_ = param;
    else if (name == CString(kValuesParamName))
        valuesParam_ = param;
}

void CControlArray::onUIParamActivated(CUIParam*)
{
    // The attribute is read again, so that a parameter becoming active does not enable an array
    // that its attribute disables. No error can be returned from here, so it is logged.
    if (CError* err = updateDisabledState(getAttrBool(CString("is-disabled"))))
        CError::logAndRelease(err);
}

void CControlArray::onUIParamDeactivated(CUIParam*)
{
    if (CError* err = updateDisabledState(getAttrBool(CString("is-disabled"))))
        CError::logAndRelease(err);
}

CError* CControlArray::onUIParamUpdate(CUIParam* param, int32_t, int32_t)
{
    // The changed range is not used; the parameter is handled as a whole.
    return updateUIParam(param);
}

CError* CControlArray::updateUIParam(CUIParam* param)
{
    if (param == nullptr)
        return nullptr;
    // The count and the selection are taken from the first value, rounded to a whole number, while
    // a change of the values refreshes all the objects.
    if (param == countParam_) {
        if (CError* err = setObjectCount(roundToInt32(param->getValue(0).v[0])))
            return CError::add(err, ZEL_HERE, getFullName());
    } else if (param == selectedObjectParam_) {
        selectedObject_ = roundToInt32(param->getValue(0).v[0]);
    } else if (param == valuesParam_) {
        if (CError* err = updateObjects())
            return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CControlArray::updateDisabledState(bool flag)
{
    bool inactive = false;
    // A parameter that was never registered does not count as inactive. One inactive parameter is
    // enough to disable the array, even when the flag is false.
    for (CUIParam* param : {countParam_, selectedObjectParam_, valuesParam_}) {
        if (param != nullptr && !param->isActive()) {
            inactive = true;
            break;
        }
    }
    if (CError* err = setDisabled(inactive || flag))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CControlArray::setDisabled(bool disabled)
{
    if (CError* err = CView::setDisabled(disabled))
        return CError::add(err, ZEL_HERE, getFullName());
    // Captions depend on isDisabledInTree(), so the refresh has to follow the base class's change
    // of state.
    if (CError* err = updateObjects())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CControlArray::attrIsDisabled(CAttrValue& value)
{
    // The attribute's value is only one input: false does not enable the array while a registered
    // parameter is inactive.
    if (CError* err = updateDisabledState(value.getBool(false)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CControlArray::onDisabledChanged()
{
    if (CError* err = CView::onDisabledChanged())
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = updateObjects())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
