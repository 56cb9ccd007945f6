/*
 * Shows the text of one element of a UI parameter and lets the user change it by typing, dragging
 * or turning the wheel. init creates the parameter children and, if wanted, a controller; the
 * registration callbacks then store the parameters by name, and setElement needs the main one
 * before it does anything. Displayed text is rebuilt in onUIParamUpdate, while typed text goes to
 * the parameter and comes back through its update. Mouse events go to the controller first and
 * then to the base class.
 */
#include "UI/Controls/CReadOut.h"

#include "UI/Controls/CUIParamController.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CUIParam.h"

namespace zel {

namespace {

constexpr char kParamName[] = "ui-param";
constexpr char kDefaultParamName[] = "ui-param-def";
constexpr char kControllerName[] = "ui-param-controller";

} // namespace

CReadOut::CReadOut() = default;

CReadOut::~CReadOut() = default;

CError* CReadOut::init()
{
    if (CError* err = CTextView::init())
        return CError::add(err, ZEL_HERE, getFullName());
    // With no element chosen yet, the setElement call in initChilds sees a change for any real
    // element and so fills the text and the disabled state.
    element_ = kNoElement;
    isSharedAttributeMode_ = !getAttrString(CString("shared-attribute")).isEmpty();
    isDragDisabled_ = getAttrBool(CString("is-ui-param-controller-drag-disabled"));
    if (CError* err = createChildren())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CReadOut::createChildren()
{
    const CString bridge = getAttrString(CString("bridge"));
    const CString bridgeDef = getAttrString(CString("bridge-def"));
    const CString groupSelector = getAttrString(CString("group-selector"));
    const CString shared = getAttrString(CString("shared-attribute"));
    const CString paramTag = getAttrString(CString("ui-param-tag"));
    // A shared attribute is enough to get a parameter child, even without a bridge.
    if (!bridge.isEmpty() || !shared.isEmpty()) {
        CAttrMap attrs;
        attrs.get("bridge").setText(bridge);
        attrs.get("group-selector").setText(groupSelector);
        attrs.get("shared-attribute").setText(shared);
        const CString& sharedName = getAttrString(CString("shared-attribute-name"));
        if (!sharedName.isEmpty()) {
            // A live reference to that attribute of the shared object.
            CString reference("{*/");
            reference.append(shared);
            reference.append(" ");
            reference.append(sharedName);
            reference.append("}");
            attrs.get("shared-attribute-value").setText(reference);
        }
        CObject* param = nullptr;
        if (CError* err = createChild(&param, paramTag, CString(kParamName), false, &attrs, nullptr))
            return err;
        if (getAttrBool(CString("needs-ui-param-controller"))) {
            CAttrMap controllerAttrs;
            controllerAttrs.get("is-vertical").setBool(getAttrBool(CString("is-vertical-controller")));
            // The controller finds its parameter by full name, so the parameter child has to be
            // created first.
            controllerAttrs.get("ui-param").setText(param->getFullName());
            controllerAttrs.get("update-fps").setDouble(getAttrDouble(CString("update-fps")));
            CObject* made = nullptr;
            if (CError* err = createChild(&made, getAttrString(CString("ui-param-controller-tag")),
                                          CString(kControllerName), false, &controllerAttrs, nullptr))
                return err;
            // If the tag makes an object of another class, the cast gives null and the read-out
            // works without a controller.
            controller_ = dynamic_cast<CUIParamController*>(made);
        }
    }
    // The default parameter depends on its own bridge only, so it can exist without the main one.
    // It shares the tag and the group selector but gets no shared attribute and no controller.
    if (!bridgeDef.isEmpty()) {
        CAttrMap attrs;
        attrs.get("bridge").setText(bridgeDef);
        attrs.get("group-selector").setText(groupSelector);
        CObject* param = nullptr;
        if (CError* err = createChild(&param, paramTag, CString(kDefaultParamName), false, &attrs, nullptr))
            return err;
    }
    return nullptr;
}

CError* CReadOut::initChilds()
{
    if (CError* err = CTextView::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = setElement(getAttrInt(CString("element"))))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CReadOut::attrElement(CAttrValue& value)
{
    if (CError* err = setElement(value.getInt(kNoElement)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CReadOut::setElement(int32_t element)
{
    // Before the main parameter is registered the element is not even stored, so a later call with
    // the same number still takes effect.
    if (uiParam_ == nullptr || element == element_)
        return nullptr;
    element_ = element;
    if (CError* err = updateDisabled())
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = onUIParamUpdate(uiParam_, 0, 0))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CReadOut::updateDisabled()
{
    // A missing parameter does not disable the view by itself; a negative element or an inactive
    // parameter does.
    const bool inactive = uiParam_ != nullptr && !uiParam_->isActive();
    return setDisabled(element_ < 0 || inactive);
}

// --- the UI-parameter children

void CReadOut::onUIParamRegistered(CUIParam* param)
{
    // Both children report here and are told apart by the names they were given in createChildren;
    // other parameters are ignored.
    if (param->getName() == kParamName)
        uiParam_ = param;
    else if (param->getName() == kDefaultParamName)
        defaultParam_ = param;
}

void CReadOut::onUIParamActivated(CUIParam* param)
{
    // Only the main parameter decides whether the view is disabled; the default one merely
    // supplies text. The callback returns nothing, so an error can only be logged.
    if (param == uiParam_)
        CError::logAndRelease(updateDisabled());
}

void CReadOut::onUIParamDeactivated(CUIParam* param)
{
    if (param == uiParam_)
        CError::logAndRelease(updateDisabled());
}

CString CReadOut::defaultParamText()
{
    return defaultParam_ != nullptr ? defaultParam_->getValueText(element_) : CString();
}

CError* CReadOut::onUIParamUpdate(CUIParam* /*param*/, int32_t /*elementOffset*/, int32_t /*elementCount*/)
{
    // The arguments are not used: an update from either child rebuilds everything. The first text
    // that is not empty wins, in the order parameter, "default-value", default parameter.
    // valueText_ keeps the parameter's own text, even when it is empty and a substitute is shown.
    valueText_ = uiParam_ != nullptr && element_ != kNoElement ? uiParam_->getValueText(element_) : CString();
    CString shown = valueText_;
    if (shown.isEmpty())
        shown = getAttrString(CString("default-value"));
    if (shown.isEmpty() && element_ != kNoElement)
        shown = defaultParamText();
    // An equal title changes nothing in the view.
    if (CError* err = setAttribute(CString("title"), shown))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// --- typed values

CError* CReadOut::notifyTextChanged()
{
    CTextWrapper* wrapper = getWrapper();
    // Only the first paragraph counts as the entry; a box without paragraphs counts as empty.
    CString entered =
        wrapper != nullptr && wrapper->getParagraphCount() > 0 ? wrapper->getParagraph(0).text : CString();
    if (uiParam_ != nullptr) {
        const CString current = uiParam_->getValueText(element_);
        // Clearing the box asks for the default value, which is then entered like typed text.
        if (entered.isEmpty())
            entered = getAttrString(CString("default-value"));
        // The box shows the parameter's own text again; a change arrives
        // through the parameter's update.
        const CString shown = defaultParam_ != nullptr && current.isEmpty() ? defaultParamText() : current;
        // This must come before the edit: if the parameter's update arrives during setValueText, a
        // later reset would cover the new text with the old. With "5" shown and "7" typed, the
        // title returns to "5" and becomes "7" through the update.
        if (CError* err = setAttribute(CString("title"), shown))
            return CError::add(err, ZEL_HERE, getFullName());
        // Confirming an unchanged text starts no edit at all.
        if (entered != current) {
            uiParam_->beginEdit(false, CParamBridge::kNoMergeId, nullptr, false);
            uiParam_->setValueText(element_, entered);
            uiParam_->endEdit(false);
        }
    } else if (!isSharedAttributeMode_) {
        // Without a parameter nothing would send the text back, so it becomes the title directly.
        // In shared attribute mode the title is left alone.
        if (CError* err = setAttribute(CString("title"), entered))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    if (CError* err = CTextView::notifyTextChanged())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// --- mouse

CError* CReadOut::onMousePress(CAttrMap& args)
{
    // The drag covers one element, the one shown.
    if (CUIParamController* c = dragController())
        c->beginDrag(CUIParamController::Mode::Shift, uint32_t(element_), 1, nullptr, false, false);
    if (CError* err = CTextView::onMousePress(args))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CReadOut::onMouseMove(CAttrMap& args)
{
    // The shift key is read on each move, so it can be pressed or let go in the middle of a drag.
    if (CUIParamController* c = dragController())
        c->applyDrag(args.readBool("is-shift"), false, true);
    if (CError* err = CTextView::onMouseMove(args))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CReadOut::onMouseRelease(CAttrMap& args)
{
    if (CUIParamController* c = dragController())
        c->endDrag();
    if (CError* err = CTextView::onMouseRelease(args))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CReadOut::onMouseWheel(CAttrMap& args)
{
    // The wheel uses controller_ itself and not dragController(), so whatever holds back a drag
    // there does not hold back the wheel.
    if (controller_ != nullptr)
        controller_->applyWheel(uint32_t(element_), 1, args.readBool("is-shift"), args.readDouble("delta"));
    if (CError* err = CTextView::onMouseWheel(args))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
