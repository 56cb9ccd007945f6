#pragma once
// The colour picker in the editor parameter fixture: "ColorPicker.xml" (the
// tree says where each part is) under "ui", over a palette whose parameter
// is the raw "plugin.blob" (by default "ColorPickerPalette.xml"; a derived
// fixture loads another through `loadPalette`). The palette parameter holds
// stored data without entries before the load, so every colour has its
// declared values and is ready. The window is a recording renderer that
// reports itself open at the screen's origin with the pointer inside, so a
// view reads the pointer from the input state record (points, one pixel
// each at backing factor 1). A tick is what the picker's interval timer
// does on the window's "render" once 0.065 s have passed; the palette's
// store then reaches the audio side and comes back.
//
// The test image sets under "shared.is": "slider" (the sliders' handle and
// track) and "picker": "Field" a 256 x 256 field, white fading out to the
// right over black fading in downwards; "FieldMarker" a 30 x 30 ring round
// its centre; "HueStrip" a 24 x 256 strip of the hues from red at the top
// through blue, green and back to red; "StripMarker" a 24 x 512 band with a
// bar across its middle.

#include "Core/CLoadTime.h"
#include "Graphics/CColor.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageSet.h"
#include "UI/CIntervalTimer.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/PaletteDataBytes.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CColorPicker.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CSimpleSlider.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CHIDInfo.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewCommand.h"
#include "UI/Views/CViewState.h"
#include "UI/Views/ViewImagesFixture.h"
#include "UI/Windows/WindowFixture.h"
#include "support/EditorParamFixture.h"
#include "support/RecordingTarget.h"
#include "support/RecordingWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zel::test {

inline const CCreatorRecord kPickerClasses[] = {
    {CButton::kTag, &CButton::create, &CButton::bindClass},
    {CColorFill::kTag, &CColorFill::create, &CColorFill::bindClass},
    {CColorPicker::kTag, &CColorPicker::create, &CColorPicker::bindClass},
    {CDynamicColor::kTag, &CDynamicColor::create, &CDynamicColor::bindClass},
    {CGlobalSettings::kTag, &CGlobalSettings::create, &CGlobalSettings::bindClass},
    {CImageSetObject::kTag, &CImageSetObject::create, &CImageSetObject::bindClass},
    {CPicture::kTag, &CPicture::create, &CPicture::bindClass},
    {CReadOut::kTag, &CReadOut::create, &CReadOut::bindClass},
    {CRecordingTarget::kTag, &CRecordingTarget::create, &CRecordingTarget::bindClass},
    {CRecordingWindow::kTag, &CRecordingWindow::create, &CRecordingWindow::bindClass},
    {CSimpleSlider::kTag, &CSimpleSlider::create, &CSimpleSlider::bindClass},
    {CTextView::kTag, &CTextView::create, &CTextView::bindClass},
    {CUIParamController::kTag, &CUIParamController::create, &CUIParamController::bindClass},
    {CViewCommand::kTag, &CViewCommand::create, &CObject::bindClass},
    {CViewState::kTag, &CViewState::create, &CObject::bindClass},
};

// A colour's name, "(none)" for none.
inline std::string nameOf(CDynamicColor* color)
{
    return color != nullptr ? color->getName().toStdString() : "(none)";
}

namespace picker {

struct ShadeAlpha {
    int32_t shade, alpha;
};

inline CImage* imageOf(std::initializer_list<CImageLayer*> layers)
{
    auto* image = new CImage();
    for (CImageLayer* layer : layers)
        image->addLayer(layer);
    return image;
}

// A w x h block with a darker rim, drawn from (ox, oy).
inline CImage* block(int32_t w, int32_t h, int32_t shade, int32_t ox, int32_t oy)
{
    return imageOf({shadeLayer(
        0, w, h, 1.0,
        [=](int32_t x, int32_t y) {
            const bool rim = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            return ShadeAlpha{rim ? shade - 60 : shade, 255};
        },
        ox, oy)});
}

inline CImageSet* sliderSet()
{
    auto* set = new CImageSet();
    set->setImage(0, block(12, 14, 200, -6, -7));
    set->setImage(1, block(12, 14, 250, -6, -7));
    set->setImage(2, block(6, 4, 120, -3, -2));
    set->setImage(3, block(512, 4, 120, 0, -2));
    set->setImage(4, block(6, 4, 120, -3, -2));
    set->setImage(5, new CImage());
    set->setRange(CString("HSlider"), 0, 5);
    return set;
}

// 24 x h opaque colours from a function of the row.
template<typename Row> CImageLayer* rgbLayer(int32_t w, int32_t h, Row row)
{
    std::vector<uint8_t> bgra;
    for (int32_t y = 0; y < h; ++y) {
        const auto [r, g, b] = row(y);
        for (int32_t x = 0; x < w; ++x) {
            bgra.push_back(uint8_t(b));
            bgra.push_back(uint8_t(g));
            bgra.push_back(uint8_t(r));
            bgra.push_back(255);
        }
    }
    auto* layer = new CImageLayer();
    layer->pixels.assign(bgra.data(), uint32_t(bgra.size()));
    CImageLayer::Properties p;
    p.width = w;
    p.height = h;
    p.bytesPerPixel = 4;
    p.bitsPerPixel = 32;
    p.pixels = bgra.data();
    layer->setProperties(p);
    return layer;
}

struct Rgb3 {
    int r, g, b;
};

inline CImageSet* pickerSet()
{
    auto* set = new CImageSet();
    // Tinted by the field's colour (none: the palette's grey); shade 255 is
    // its lightest, shade 0 black.
    set->setImage(0, imageOf({shadeLayer(0, 256, 256, 1.0, [](int32_t x, int32_t) { return ShadeAlpha{255, 255 - x}; }),
                              shadeLayer(0, 256, 256, 1.0, [](int32_t, int32_t y) { return ShadeAlpha{0, y}; })}));
    set->setImage(1, imageOf({shadeLayer(0, 30, 30, 1.0, [](int32_t x, int32_t y) {
        const double d = std::hypot(x - 14.5, y - 14.5);
        return ShadeAlpha{d < 9.5 || d > 12.5 ? 0 : 255, d >= 8.5 && d <= 13.5 ? 255 : 0};
    })}));
    set->setImage(2, imageOf({rgbLayer(24, 256, [](int32_t y) {
        double rgb[3];
        CColor::hueToRGB(rgb, 1.0 - y / 255.0);
        return Rgb3{int(std::lround(rgb[0] * 255)), int(std::lround(rgb[1] * 255)), int(std::lround(rgb[2] * 255))};
    })}));
    set->setImage(3, imageOf({shadeLayer(0, 24, 512, 1.0, [](int32_t x, int32_t y) {
        const bool bar = y >= 253 && y <= 258;
        const bool rim = y == 253 || y == 258 || x == 0 || x == 23;
        return ShadeAlpha{rim ? 0 : 255, bar ? 255 : 0};
    })}));
    set->setRange(CString("Field"), 0, 0);
    set->setRange(CString("FieldMarker"), 1, 1);
    set->setRange(CString("HueStrip"), 2, 2);
    set->setRange(CString("StripMarker"), 3, 3);
    return set;
}

} // namespace picker

class ColorPickerTest : public EditorParamTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kWindowClasses);
        registerMissingClasses(kPickerClasses);
        startupListItemTexts();
        EditorParamTest::SetUp();
        loaded = loadTime();
        CObject* is = nullptr;
        ASSERT_OK(shared->addChild(&is, CString("core:object"), CString("is"), false));
        addImageSet(is, "slider", picker::sliderSet());
        addImageSet(is, "picker", picker::pickerSet());
        // No cache from an earlier test of the process.
        CAppData::local()->writeData(CString("ui-palette-cache"), CBuffer(), nullptr, CAppData::kTypeData);
        CBuffer stored = paletteData({}, 2);
        audioParam(kBlob)->setRaw(0, 0, stored, nullptr, nullptr, {});
        drain();
        ASSERT_NO_FATAL_FAILURE(loadPalette());
        loadEditorTree("ColorPicker.xml");
        drain();
        palette = dynamic_cast<CDynamicPalette*>(ui->findObject(CString("ui.palette")));
        ASSERT_NE(palette, nullptr);
        editor = dynamic_cast<CView*>(ui->findObject(CString("ui.editor")));
        ASSERT_NE(editor, nullptr);
        window = dynamic_cast<CRecordingWindow*>(editor->findChild(CString("window-renderer")));
        ASSERT_NE(window, nullptr);
        window->setNativeOpen(true);
        window->setPointerInside(true);
        window->setOrigin(0, 0);
        picker = dynamic_cast<CColorPicker*>(editor->findChild(CString("picker")));
        ASSERT_NE(picker, nullptr);
        trace().clear();
        clearSent();
        log.clear();
    }
    void TearDown() override
    {
        setLoadTime(loaded);
        EditorParamTest::TearDown();
        shutdownListItemTexts();
    }

    virtual void loadPalette() { loadEditorTree("ColorPickerPalette.xml"); }

    void addImageSet(CObject* is, const char* name, CImageSet* set)
    {
        CObject* made = nullptr;
        ASSERT_OK(is->addChild(&made, CString(CImageSetObject::kTag), CString(name), false));
        ASSERT_OK(made->init());
        static_cast<CImageSetObject*>(made)->setImageSet(set);
    }

    // A part of the picker by its path below it (".color-editor.grad-frame.grad").
    template<typename T = CView> T* part(const char* path)
    {
        return dynamic_cast<T*>(picker->findObject(CString(path)));
    }
    CTextView* list() { return part<CTextView>(".color-selector.list"); }
    CReadOut* readout() { return part<CReadOut>(".rows.edit-group-tone.readout"); }
    CPicture* grad() { return part<CPicture>(".color-editor.grad-frame.grad"); }
    CPicture* gradSelector() { return part<CPicture>(".color-editor.grad-frame.grad-selector"); }
    CPicture* spec() { return part<CPicture>(".color-editor.spec-frame.spec"); }
    CPicture* specSelector() { return part<CPicture>(".color-editor.spec-frame.spec-selector"); }
    CColorFill* fill() { return part<CColorFill>(".color-editor.grad-frame.fill"); }
    CView* row(const char* name) { return part<CView>((std::string(".rows.edit-group-") + name).c_str()); }
    CUIParam* slider(const char* row)
    {
        return part<CUIParam>((std::string(".rows.edit-group-") + row + ".slider.ui-param").c_str());
    }
    CButton* checkbox() { return part<CButton>(".rows.edit-group-enabled.checkbox-frame.checkbox"); }
    CDynamicColor* color(const char* name)
    {
        return dynamic_cast<CDynamicColor*>(palette->findObject(CString((std::string(".") + name).c_str())));
    }
    std::string title() { return readout()->getAttrString(CString("title")).toStdString(); }

    // Chooses list entry `index`, as a click on its paragraph does.
    void choose(int32_t index)
    {
        list()->getWrapper()->selectedParagraph = index;
        ASSERT_OK(list()->raiseEvent(CString(CTextView::kSelectedParagraphChangedEvent)));
    }
    // Chooses the colour whose list entry ends in ";name".
    void chooseColor(const char* name)
    {
        const std::string suffix = std::string(";") + name;
        auto* values = dynamic_cast<CValueList*>(ui->findObject(CString("ui.palette.color-list")));
        ASSERT_NE(values, nullptr);
        const CStringArray& items = values->getFullItems();
        for (int32_t i = 0; i < items.count(); ++i) {
            const std::string item = items[i].toStdString();
            if (item.size() >= suffix.size() && item.compare(item.size() - suffix.size(), suffix.size(), suffix) == 0)
                return choose(i);
        }
        FAIL() << "no entry for " << name;
    }
    // A slider moved to `v`.
    void setSlider(const char* row, double v)
    {
        slider(row)->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(v));
    }
    double sliderValue(const char* row) { return slider(row)->getAttrDouble(CString(CUIParam::kValueAttr)); }

    // One tick of the picker's timer, and what its writes bring back.
    void tick()
    {
        setLoadTime(loadTime() - uint64_t(0.066 * 1e9));
        ASSERT_OK(window->raiseEvent(CString("render")));
        drain();
    }

    // --- the pointer, in units from the field's or the strip's top left
    CHIDInfo& hid() { return editor->getWindowSharedData()->getHIDInfo(); }
    double scale() const { return editor->getPixelScale(); }
    void setScale(double s)
    {
        editor->getArea()->setScales(s, 1.0);
        ASSERT_OK(editor->updateLayout());
    }
    void pointerAt(CView* on, double ux, double uy)
    {
        const CViewRect& frame = on->getArea()->getFrameRect();
        hid().eventX = hid().pointerX = frame.x + ux * scale();
        hid().eventY = hid().pointerY = frame.y + uy * scale();
    }
    CError* mouse(const char* event)
    {
        CAttrMap args;
        args.get("x").setDouble(hid().pointerX);
        args.get("y").setDouble(hid().pointerY);
        return picker->runEvent(CString(event), args);
    }
    void press(CView* on, double ux, double uy)
    {
        pointerAt(on, ux, uy);
        EXPECT_OK(mouse("mouse-press"));
    }
    void moveTo(CView* on, double ux, double uy)
    {
        pointerAt(on, ux, uy);
        EXPECT_OK(mouse("mouse-move"));
    }
    void release() { EXPECT_OK(mouse("mouse-release")); }

    // A marker's top left corner from its frame's parent, in units.
    CViewPoint markerPos(CView* marker)
    {
        EXPECT_OK(editor->updateLayout());
        const CViewRect& m = marker->getArea()->getFrameRect();
        const CViewRect& p = marker->getParentView()->getArea()->getFrameRect();
        return CViewPoint{(m.x - p.x) / scale(), (m.y - p.y) / scale()};
    }
    bool logged(const std::string& line) const
    {
        for (const std::string& text : log.texts)
            if (text.find(line) != std::string::npos)
                return true;
        return false;
    }

    uint64_t loaded = 0;
    CDynamicPalette* palette = nullptr;
    CView* editor = nullptr;
    CRecordingWindow* window = nullptr;
    CColorPicker* picker = nullptr;
};

} // namespace zel::test
