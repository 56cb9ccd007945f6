#pragma once
// What the view programs under ThreadSanitizer share: their failure count,
// the checks that add to it, objects made under a parent and initialised as
// the loader does, and the editor's top objects.

#include "Core/CClassRegistry.h"
#include "Core/CError.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Windows/CWindowSharedData.h"

#include <barrier>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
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

// A colour of the palette "ui.palette" with one tone and the usual
// adjustments.
inline CObject* addPaletteColor(CDynamicPalette* palette, const char* name, const char* tone)
{
    return add(palette, "ui:dynamic-color", name,
               {{"palette", "ui.palette"}, {"tone", tone}, {"contrast", "0.5"}, {"opacity", "1.0"},
                {"gradient-size", "1"}});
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
    // Registers the program's classes first.
    bool make(const CCreatorRecord* classes)
    {
        CError::logAndRelease(CClassRegistry::instance().registerCreators(classes));
        return make();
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

// Two workers that each run `work(t)` (t = 0, 1) once per round, while the
// main thread waits in `runRound`; between rounds only the main thread runs.
class CRoundWorkers {
public:
    explicit CRoundWorkers(std::function<void(int)> work) : work_(std::move(work))
    {
        for (int t = 0; t < 2; ++t)
            threads_.emplace_back([this, t] {
                for (;;) {
                    start_.arrive_and_wait();
                    if (stop_)
                        return;
                    work_(t);
                    done_.arrive_and_wait();
                }
            });
    }
    ~CRoundWorkers()
    {
        stop_ = true;
        start_.arrive_and_wait();
        for (std::thread& w : threads_)
            w.join();
    }
    CRoundWorkers(const CRoundWorkers&) = delete;
    CRoundWorkers& operator=(const CRoundWorkers&) = delete;

    void runRound()
    {
        start_.arrive_and_wait();
        done_.arrive_and_wait();
    }

private:
    std::function<void(int)> work_;
    std::barrier<> start_{3}, done_{3};
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// The program's exit code after its rounds: the roots go, then 1 when a
// check failed, else 0 with the line `clean`.
inline int finish(CEditorRoots& roots, const std::string& clean)
{
    roots.destroy();
    if (failures > 0)
        return 1;
    std::printf("%s\n", clean.c_str());
    return 0;
}

} // namespace zel::tsan
