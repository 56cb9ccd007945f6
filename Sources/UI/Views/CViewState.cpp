/*
 * Ties a named state object to its parent view: it registers under its name once its children are
 * initialised, and on detaching gives the name up only if the view still maps it to this object.
 */
#include "UI/Views/CViewState.h"

#include "UI/Views/CView.h"

namespace zel {

CError* CViewState::initChilds()
{
    if (CError* err = CObject::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    view_ = dynamic_cast<CView*>(getParent());
    if (view_ == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CViewState_initChilds_InvalidParent Parent object is not a view.");
    stateName_ = getAttrString(CString("state-name"));
    if (stateName_.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CViewState_initChilds_NoStateName State name is empty.");
    if (CError* err = view_->registerViewState(stateName_, this))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

void CViewState::detachFromParent()
{
    if (view_ != nullptr) {
        const CViewBaseState::CStateData* data = view_->getStateData();
        CViewState* const* registered = data != nullptr ? data->stateObjects.lookup(stateName_) : nullptr;
        // Removal goes by name alone, so without this comparison a replacement state would lose
        // its registration.
        if (registered != nullptr && *registered == this)
            view_->removeViewState(stateName_);
        // Cleared so that a second detach skips the view.
        view_ = nullptr;
    }
    CObject::detachFromParent();
}

} // namespace zel
