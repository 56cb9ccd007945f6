#include "UI/Windows/CEditorAttach.h"

#include "UI/Resources/CEditorResources.h"

#include "Core/CApplication.h"
#include "Core/CObject.h"
#include "UI/Windows/CWindowRenderer.h"

namespace zel {

namespace {

// A setter's failure does not stop the attachment.
void logSetterError(CError* error)
{
    if (error != nullptr)
        CError::logAndRelease(CError::add(error, ZEL_HERE));
}

} // namespace

CError* CEditorAttach::attach(const CArgs& args, CTree& tree)
{
    tree = CTree{};
    // The fonts and image sets the product deferred at start-up, decoded on
    // workers while the tree is built: a view that measures text or looks
    // at an image waits for that resource alone. All are there before the
    // tree's first paint.
    CEditorResources::decodeAhead(CObject::getSharedObject());
    CObject* root = nullptr;
    if (CError* err = CApplication::initRootObject(&root, CString::empty())) {
        CEditorResources::finishAhead();
        return CError::add(err, ZEL_HERE);
    }

    logSetterError(root->setAttributeInt(CString("IsVST3"), 1));
    logSetterError(root->setAttributePtr(CString("BaseConnectorRootPtr"), args.instanceRoot));
    logSetterError(root->setAttributePtr(CString("ParentWindow"),
                                         reinterpret_cast<void*>(static_cast<uintptr_t>(args.parentWindow))));
    logSetterError(root->setAttributeDouble(CString("VisualScale"), args.visualScale));
    logSetterError(root->setAttribute(CString("plugin-tech"), args.pluginTech));

    CError* loadErr = CObject::loadXMLData(root, args.treeName, true);
    CEditorResources::finishAhead();
    if (loadErr != nullptr) {
        CObject::destroy(root);
        return CError::add(loadErr, ZEL_HERE);
    }
    tree.uiRoot = root;
    if (tree.renderer() == nullptr) {
        CObject::destroy(root);
        tree = CTree{};
    }
    return nullptr;
}

void CEditorAttach::prepare()
{
    CEditorResources::decodeAhead(CObject::getSharedObject());
}

void CEditorAttach::endPrepare()
{
    CEditorResources::finishAhead();
}

CWindowRenderer* CEditorAttach::CTree::renderer() const
{
    return uiRoot != nullptr ? dynamic_cast<CWindowRenderer*>(uiRoot->findObject(CString(kRendererPath))) : nullptr;
}

void CEditorAttach::detach(CTree& tree)
{
    if (tree.uiRoot != nullptr)
        CObject::destroy(tree.uiRoot);
    tree = CTree{};
}

} // namespace zel
