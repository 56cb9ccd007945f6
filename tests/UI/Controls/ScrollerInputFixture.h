#pragma once
// Scroller bars driven through the window's input handling: the tree
// "ScrollerInput.xml" (a scrollable view "ui.main.list", a resizeable
// horizontal bar "ui.main.holder-h.bar" and a fixed vertical bar
// "ui.main.holder-v.bar" on it) on the input tests' headless desktop at a
// backing factor of 2: a bar pixel is half a point. The global settings
// are real ones (drags hide the pointer only when they say it is free). The bars get the test
// image set "shared::is.scroller" once the tree is loaded.

#include "UI/Controls/ScrollerBarFixture.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CViewState.h"
#include "UI/Windows/InputFixture.h"

namespace zel::test {

inline const CCreatorRecord kScrollerInputClasses[] = {
    {CImageSetObject::kTag, &CImageSetObject::create, &CImageSetObject::bindClass},
    {CGlobalSettings::kTag, &CGlobalSettings::create, &CGlobalSettings::bindClass},
    {CViewState::kTag, &CViewState::create, &CObject::bindClass},
};

class ScrollerInputTest : public InputTest {
protected:
    using Var = CViewArea::Var;

    const char* treeFile() const override { return "ScrollerInput.xml"; }

    void SetUp() override
    {
        registerMissingClasses(kScrollerClasses);
        registerMissingClasses(kScrollerInputClasses);
        InputTest::SetUp();
        CObject* is = nullptr;
        ASSERT_OK(sharedObject->addChild(&is, CString("core:object"), CString("is"), false));
        CObject* object = nullptr;
        ASSERT_OK(is->addChild(&object, CString(CImageSetObject::kTag), CString("scroller"), false));
        ASSERT_OK(object->init());
        static_cast<CImageSetObject*>(object)->setImageSet(scrollerSet());
        list = v("list");
        ASSERT_NE(list, nullptr);
        for (CScrollerBar* b : {hbar(), vbar()}) {
            ASSERT_NE(b, nullptr);
            ASSERT_OK(b->setAttribute(CString("image-set"), CString("shared::is.scroller")));
        }
    }

    CScrollerBar* hbar() const { return dynamic_cast<CScrollerBar*>(v("holder-h.bar")); }
    CScrollerBar* vbar() const { return dynamic_cast<CScrollerBar*>(v("holder-v.bar")); }

    double viewValue(Var var) const { return list->getArea()->value(var); }
    double offset(bool vertical) const { return viewValue(vertical ? Var::scrollOffsetY : Var::scrollOffsetX); }
    double ratio(bool vertical) const { return viewValue(vertical ? Var::scrollRatioY : Var::scrollRatioX); }
    // Shows the range on both axes; the bars follow through "update-scroller".
    void showRange(double offset, double ratio)
    {
        for (const char* axis : {"x", "y"}) {
            ASSERT_OK(list->setAttributeDouble(CString((std::string("ratio-") + axis).c_str()), ratio));
            ASSERT_OK(list->setAttributeDouble(CString((std::string("offset-") + axis).c_str()), offset));
        }
        ASSERT_OK(list->updateScroller());
    }

    // The global point `along` bar pixels down the track, across its middle.
    static CUIPoint onTrack(CScrollerBar* b, double along)
    {
        const double across = b->getThickness() / 2.0;
        return b->isVertical() ? at(b, across / 2.0, along / 2.0) : at(b, along / 2.0, across / 2.0);
    }
    // The centre of a hit zone (body, start or end handle), as a global point.
    static CUIPoint zoneCentre(CScrollerBar* b, int32_t zone)
    {
        const CScrollerLayout::CSpan& span = b->getLayout().zones[size_t(zone)];
        return onTrack(b, span.start + span.length / 2.0);
    }
    // `p` moved by `points` along the bar.
    static CUIPoint along(CScrollerBar* b, CUIPoint p, double points)
    {
        (b->isVertical() ? p.y : p.x) += points;
        return p;
    }

    CView* list = nullptr;
};

} // namespace zel::test
