#pragma once
// A text wrapper over fonts and an image set made in code: its owner is the
// bare root view of a window tree, whose area carries the scale record.
//
// The fixture font "shared::base" fills all five style slots, each with its
// own images of codes 0 to 255 (but 200): every glyph one 1-byte layer of
// layer scale 2 with an advance of 20 layer pixels (10 pixels at scale 1),
// and the built-in base font's metrics (ascent 14.5, descent 3.25, height
// 10.5). "shared::small" has only regular and bold fonts of 128 images (no
// image 164). The set "is.button" has the ranges "HR" (40 x 6 layer
// pixels), "Arrow" (16 x 16), "X" (12 x 12) and "Tall" (8 x 48, taller than
// a line of the base font).

#include "Graphics/CFont.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Text/CTextMarkup.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/ViewTreeFixture.h"
#include "support/GlyphImages.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {

inline const CCreatorRecord kTextResourceClasses[] = {
    {CFontObject::kTag, &CFontObject::create, &CFontObject::bindClass},
    {CImageSetObject::kTag, &CImageSetObject::create, &CImageSetObject::bindClass},
};

class TextWrapperTest : public ViewTreeTest {
protected:
    static constexpr double kAscent = 14.5;
    static constexpr double kDescent = 3.25;
    static constexpr double kHeight = 10.5;
    static constexpr int32_t kMissingCode = 200;

    void SetUp() override
    {
        ViewTreeTest::SetUp();
        registerMissingClasses(kTextResourceClasses);
        base = makeFontObject("base", {0, 1, 2, 3, 4}, 256, kAscent, kDescent, kHeight);
        small = makeFontObject("small", {int32_t(CFontObject::Style::kRegular), int32_t(CFontObject::Style::kBold)},
                               128, kAscent, kDescent, kHeight);
        makeButtonSet();
        wrapper = std::make_unique<CTextWrapper>(window);
        ASSERT_TRUE(isOk("setFontObject", wrapper->setFontObject(base)));
    }
    void TearDown() override
    {
        wrapper.reset();
        ViewTreeTest::TearDown();
    }

    // A font object "shared::<name>" with fonts in the given style slots.
    CFontObject* makeFontObject(const char* name, const std::vector<int32_t>& slots, int32_t images, double ascent,
                                double descent, double height)
    {
        auto* object = static_cast<CFontObject*>(add(shared, CFontObject::kTag, name));
        for (int32_t slot : slots) {
            auto* font = new CFont();
            for (int32_t code = 0; code < images; ++code)
                if (code != kMissingCode)
                    font->setImage(code, solidGlyph(8, 16, 0, -14, 20.0));
            font->ascent = ascent;
            font->descent = descent;
            font->height = height;
            object->setStyleFont(CFontObject::Style(slot), font);
            for (int32_t code = 0; code < font->getImageCount(); ++code)
                if (const CImage* image = font->getImage(code))
                    glyphs[image] = {slot, code};
        }
        return object;
    }

    void makeButtonSet()
    {
        CObject* is = add(shared, "core:object", "is");
        auto* object = static_cast<CImageSetObject*>(add(is, CImageSetObject::kTag, "button"));
        auto* set = new CImageSet();
        set->setImage(0, solidGlyph(40, 6, 0, 0, 0.0));
        set->setImage(1, solidGlyph(16, 16, 0, 0, 0.0));
        set->setImage(2, solidGlyph(12, 12, 0, 0, 0.0));
        set->setImage(3, solidGlyph(8, 48, 0, 0, 0.0));
        set->setRange(CString("HR"), 0, 0);
        set->setRange(CString("Arrow"), 1, 1);
        set->setRange(CString("X"), 2, 2);
        set->setRange(CString("Tall"), 3, 3);
        object->setImageSet(set);
        buttons = set;
    }

    void setScale(double scale) { window->getArea()->setScales(scale, 1.0); }

    // Paragraphs of the given texts, laid out.
    void layOutParagraphs(const std::vector<std::string>& texts)
    {
        wrapper->clearParagraphs();
        for (const std::string& text : texts)
            wrapper->addParagraph(CString::fromUtf8(text));
        wrapper->updateLayout();
    }
    void layOut(const std::string& text) { layOutParagraphs(std::vector<std::string>{text}); }

    const CTextWrapper::CLine& line(int32_t paragraph, int32_t index) const
    {
        return *wrapper->getParagraph(paragraph).lines[index];
    }
    int32_t lineCount(int32_t paragraph = 0) const { return wrapper->getParagraph(paragraph).lines.count(); }

    // The characters of a line's glyph runs ("#" for a picture, "?" for an
    // image of no fixture font).
    std::string shown(const CTextWrapper::CLine& l) const
    {
        std::string text;
        for (const CTextWrapper::CRun& run : l.runs) {
            auto found = glyphs.find(run.image);
            text += !run.isGlyph ? '#' : found == glyphs.end() ? '?' : char(found->second.second);
        }
        return text;
    }
    // The font slot of each glyph run (-1 for others).
    std::vector<int32_t> slots(const CTextWrapper::CLine& l) const
    {
        std::vector<int32_t> result;
        for (const CTextWrapper::CRun& run : l.runs) {
            auto found = glyphs.find(run.image);
            result.push_back(found == glyphs.end() ? -1 : found->second.first);
        }
        return result;
    }
    std::vector<uint32_t> colours(const CTextWrapper::CLine& l) const
    {
        std::vector<uint32_t> result;
        for (const CTextWrapper::CRun& run : l.runs)
            result.push_back(run.colour);
        return result;
    }
    const CImage* glyph(CFontObject* object, CFontObject::Style style, int32_t code) const
    {
        return object->getStyleFont(style)->getImage(code);
    }

    CFontObject* base = nullptr;
    CFontObject* small = nullptr;
    CImageSet* buttons = nullptr;
    std::unique_ptr<CTextWrapper> wrapper;
    // Every fixture glyph: its font slot and code.
    std::map<const CImage*, std::pair<int32_t, int32_t>> glyphs;
};

} // namespace zel::test
