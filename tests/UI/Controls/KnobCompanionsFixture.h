#pragma once
// The knob labels and the multi-change display drawn with real colours: the
// frames fixture (fonts, palette, image sets made in code) on the tree
// "KnobCompanions.xml" (the product-like templates, a knob stand-in
// "ui.main.knob" with a simple UI parameter and its controller), a test
// main loop for the event bridge, and two image sets more:
//   knoblabels  range "LabelBG": a 120 x 120 ring of radius 44 in slot
//               colour 0 (the labels' background)
//   multichange the frame set of the frames fixture

#include "FramesFixture.h"
#include "Platform/CMainLoop.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Params/CValueListAudio.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CViewState.h"
#include "support/CTestMainLoop.h"

#include <cmath>

namespace zel::test {

// A control as its companions see it: a view owning a UI parameter.
class CTestParamOwner : public CView, public CUIParamUpdateHandler {
public:
    static CObject* create() { return new CTestParamOwner(); }
};

inline const CCreatorRecord kKnobCompanionClasses[] = {
    {"test:param-owner", &CTestParamOwner::create, &CView::bindClass},
    {CGlobalSettings::kTag, &CGlobalSettings::create, &CGlobalSettings::bindClass},
    {CKnobLabels::kTag, &CKnobLabels::create, &CKnobLabels::bindClass},
    {CMultiChangeDisplay::kTag, &CMultiChangeDisplay::create, &CMultiChangeDisplay::bindClass},
    {CUIParam::kTag, &CUIParam::create, &CUIParam::bindClass},
    {CUIParamController::kTag, &CUIParamController::create, &CUIParamController::bindClass},
    {CValueListAudio::kTag, &CValueListAudio::create, &CValueListAudio::bindClass},
    {CViewState::kTag, &CViewState::create, &CObject::bindClass},
};

inline CImageSet* knobLabelsSet()
{
    auto* ring = new CImage();
    ring->addLayer(shadeLayer(0, 120, 120, 1.0, [](int32_t x, int32_t y) {
        const double d = std::hypot(x - 59.5, y - 59.5);
        const double edge = std::abs(d - 44.0);
        return CShadeAlpha{190, edge <= 1.0 ? 255 : edge <= 2.0 ? 96 : 0};
    }));
    auto* set = new CImageSet();
    set->setImage(0, ring);
    set->setRange(CString("LabelBG"), 0, 0);
    return set;
}

class KnobCompanionsTest : public FramesTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kKnobCompanionClasses);
        previousLoop = CMainLoop::setInstance(&loop);
        FramesTest::SetUp();
        CObject* is = shared->findChild(CString("is"));
        ASSERT_NE(is, nullptr);
        addImageSet(is, "knoblabels", knobLabelsSet());
        addImageSet(is, "multichange", frameSet());
        knob = dynamic_cast<CView*>(root->findObject(CString("ui.main.knob")));
        ASSERT_NE(knob, nullptr);
        log.clear();
    }
    void TearDown() override
    {
        FramesTest::TearDown();
        loop.runPending();
        CMainLoop::setInstance(previousLoop);
    }
    const char* treeFile() const override { return "KnobCompanions.xml"; }

    // Runs what the event bridge was handed.
    void drain() { loop.runPending(); }

    // A child of the knob from its run-time template, with attributes over
    // the template's.
    template<typename T> T* makeFromTemplate(const char* tag, const char* name, const Attrs& attrs)
    {
        CAttrMap pending;
        for (const auto& [key, value] : attrs)
            pending.get(key.c_str()).setText(CString(value.c_str()));
        T* made = nullptr;
        EXPECT_OK(knob->createChild(&made, CString(tag), CString(name), true, &pending, nullptr));
        return made;
    }

    CTestMainLoop loop;
    CMainLoop* previousLoop = nullptr;
    CView* knob = nullptr;
};

} // namespace zel::test
