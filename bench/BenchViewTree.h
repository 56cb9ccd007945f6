#pragma once
// The tree the view benchmarks draw in: a shared object, an instance root
// with "ui" (the shared window data and a palette) and a root view of the
// given class at the pixel scale (no root view when the tag is null). The
// class table must hold "bench:object", "bench:palette" and
// "bench:window-shared-data" besides the view classes; it is registered the
// first time.

#include "Core/CClassRegistry.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CWindowSharedData.h"

#include <initializer_list>
#include <utility>

namespace zel::bench {

struct CBenchViewTree {
    CBenchViewTree(const CCreatorRecord* classes, const char* rootViewTag, double pixelScale)
    {
        static const CCreatorRecord* registered = nullptr;
        if (registered != classes) {
            registered = classes;
            CError::logAndRelease(CClassRegistry::instance().registerCreators(classes));
        }
        shared = CObject::createPlain();
        shared->makeRoot(nullptr);
        CObject::setSharedObject(shared);
        root = CObject::createPlain();
        root->makeRoot(new CNotifyServer());
        CObject* ui = make(root, "bench:object", "ui");
        sharedData = static_cast<CWindowSharedData*>(make(ui, "bench:window-shared-data", "window-shared-data"));
        CObject* palette = nullptr;
        CError::logAndRelease(ui->addChild(&palette, "bench:palette", "palette", false));
        CError::logAndRelease(palette->init());
        if (rootViewTag == nullptr)
            return;
        window = static_cast<CView*>(make(root, rootViewTag, "window", nullptr, true));
        window->getArea()->setScales(pixelScale, 1.0);
    }
    ~CBenchViewTree()
    {
        CObject::destroy(root);
        CObject::setSharedObject(nullptr);
        CObject::destroy(shared);
    }
    CBenchViewTree(const CBenchViewTree&) = delete;
    CBenchViewTree& operator=(const CBenchViewTree&) = delete;

    // A child made and initialised with its pending attributes (only read
    // during the initialisation).
    static CObject* make(CObject* parent, const char* tag, const char* name, CAttrMap* pending = nullptr,
                         bool isRoot = false)
    {
        CObject* made = nullptr;
        CError::logAndRelease(parent->addChild(&made, tag, name, false));
        made->setPendingAttributes(pending);
        if (isRoot)
            CError::logAndRelease(made->setAttribute(CString("is-root-view"), CString("true"), false));
        CError::logAndRelease(made->init());
        CError::logAndRelease(made->postInit());
        CError::logAndRelease(made->initChilds());
        made->setPendingAttributes(nullptr);
        return made;
    }

    using Attrs = std::initializer_list<std::pair<const char*, const char*>>;

    // A child made with attributes set one by one before its initialisation.
    static CObject* make(CObject* parent, const char* tag, const char* name, Attrs attrs)
    {
        CObject* made = nullptr;
        CError::logAndRelease(parent->addChild(&made, tag, name, false));
        for (const auto& [key, value] : attrs)
            CError::logAndRelease(made->setAttribute(CString(key), CString(value), false));
        CError::logAndRelease(made->init());
        CError::logAndRelease(made->postInit());
        CError::logAndRelease(made->initChilds());
        return made;
    }

    CObject* shared = nullptr;
    CObject* root = nullptr;
    CWindowSharedData* sharedData = nullptr;
    CView* window = nullptr;
};

} // namespace zel::bench
