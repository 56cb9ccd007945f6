#pragma once
// What the view programs under ThreadSanitizer share: their failure count,
// the checks that add to it, objects made under a parent and initialised as
// the loader does, and the editor's top objects.

#include "Core/CError.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Windows/CWindowSharedData.h"

#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

namespace zel::tsan {

inline int failures = 0;

// How many rounds a program runs: `rounds` in the default test run, twenty
// times as many when it is given "--long" (the long sweeps).
constexpr int kLongRunFactor = 20;
inline int roundsToRun(int argc, char** argv, int rounds)
{
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--long")
            return rounds * kLongRunFactor;
    return rounds;
}

inline void check(bool holds, const char* what, int round)
{
    if (!holds) {
        std::fprintf(stderr, "round %d: %s\n", round, what);
        ++failures;
    }
}

// False (and counted) when err is an error; the error is printed and freed.
inline bool ok(CError* err, const char* what)
{
    if (err == nullptr)
        return true;
    std::fprintf(stderr, "%s: %s\n", what, CError::getText(err).toStdString().c_str());
    CError::release(err);
    ++failures;
    return false;
}

// A child of `tag` with its attributes set; initialised unless told not to.
inline CObject* add(CObject* parent, const char* tag, const char* name,
                    const std::vector<std::pair<const char*, const char*>>& attrs = {}, bool initialise = true)
{
    CObject* child = nullptr;
    if (!ok(parent->addChild(&child, CString(tag), CString(name), false), name))
        return nullptr;
    for (const auto& [key, value] : attrs)
        child->setAttribute(CString(key), CString(value), false);
    if (initialise && ok(child->init(), name) && ok(child->postInit(), name))
        ok(child->initChilds(), name);
    return child;
}

// A published shared object, as after start-up (objects made before it are
// read-only), and a root with "ui", its window shared data and the palette
// "ui.palette" at its init. The classes must be registered.
struct CEditorRoots {
    // False when something could not be made (reported and counted).
    bool make()
    {
        shared = CObject::createPlain();
        shared->makeRoot(nullptr);
        CObject::setSharedObject(shared);
        root = CObject::createPlain();
        root->makeRoot(new CNotifyServer());
        ui = add(root, "core:object", "ui");
        if (ui == nullptr || add(ui, CWindowSharedData::kTag, "window-shared-data") == nullptr)
            return false;
        CObject* made = add(ui, CDynamicPalette::kTag, "palette", {}, false);
        palette = static_cast<CDynamicPalette*>(made);
        return made != nullptr && ok(made->init(), "palette");
    }
    void destroy()
    {
        CObject::destroy(root);
        CObject::setSharedObject(nullptr);
        CObject::destroy(shared);
    }

    CObject* shared = nullptr;
    CObject* root = nullptr;
    CObject* ui = nullptr;
    CDynamicPalette* palette = nullptr;
};

} // namespace zel::tsan
