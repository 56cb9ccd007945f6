#include "UI/Views/CViewColorSlot.h"

#include "UI/Views/CView.h"
#include "UI/Views/CViewColors.h"

namespace zel {

namespace {

// Far above any view's parts; a larger index is a typing error in the
// product data, not a list to grow.
constexpr int32_t kMaxSlotIndex = 1023;

} // namespace

CError* CViewColorSlot::init()
{
    if (CError* err = CObject::init())
        return CError::add(err, ZEL_HERE, getFullName());
    parentView_ = dynamic_cast<CView*>(getParent());
    if (parentView_ == nullptr || parentView_->getColors() == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CViewColorSlot_init_InvalidParent Parent object is not a view.");
    const CString& color = getAttrString(CString("color"));
    const CString text = getAttrBool(CString("is-color-abs-path")) ? CString::concat("/", color) : color;
    const CString& indexText = getAttrString(CString("slot-index"));
    const int32_t index = getAttrInt(CString("slot-index"));
    if (index < 0 || index > kMaxSlotIndex)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CViewColorSlot_init_BadSlotIndex Invalid slot index %1.", indexText);
    parentView_->getColors()->setSlotColorName(index, text);
    return nullptr;
}

} // namespace zel
