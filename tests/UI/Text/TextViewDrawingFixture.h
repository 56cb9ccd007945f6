#pragma once
// The text view drawing tests: the text view fixture with a font whose
// glyphs show their style, the shared image set "is.button" (the rule "HR",
// the sub-list arrow "DynListArrow", a two-colour picture "Pic", a picture
// of twelve layers "Many" and the remove glyph "X", a solid square) and the palette colours
// the views draw in. Views are placed at a frame (and clip) of their own and
// rendered into test tiles as the tile renderer does.
//
// Glyphs (layer scale 2, advance 16 layer pixels): regular an outline box,
// bold a solid box, the other styles a half-covered box; the box height
// follows the character code, a blank has no pixels.

#include "Graphics/CColor.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Colors/PaletteDataBytes.h"
#include "UI/Text/TextViewFixture.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewSlot.h"
#include "support/TestTile.h"


namespace zel::test {

class TextViewDrawingTest : public TextViewTest {
public:
    // The view's paragraphs become these texts.
    static void setParagraphs(CTextView* view, const std::vector<std::string>& texts)
    {
        view->getWrapper()->clearParagraphs();
        for (const std::string& text : texts)
            view->getWrapper()->addParagraph(CString::fromUtf8(text));
    }

protected:
    // The colours, by palette name.
    static constexpr const char* kColors[][2] = {
        {"TextPlain", "d8d8d8"}, {"TextC1", "40b0f0"},  {"RowHover", "404850"},  {"RowSelect", "2060a0"},
        {"SelectText", "ffffff"}, {"Action", "f0a020"},  {"Action[2]", "20d040"}, {"Disabled", "707070"},
        {"DisabledText", "909090"},
    };

    void SetUp() override
    {
        TextViewTest::SetUp();
        palette = dynamic_cast<CDynamicPalette*>(object("ui.palette"));
        ASSERT_NE(palette, nullptr);
        for (const auto& [name, tone] : kColors)
            make(palette, CDynamicColor::kTag, name,
                 {{"palette", "ui.palette"}, {"tone", tone}, {"contrast", "0.5"}, {"opacity", "1.0"},
                  {"gradient-size", "1"}});
        ASSERT_OK(palette->applyPaletteData(paletteData({}, 2)));
        makeShapeFont();
        makeButtonSet();
        shared = main->getWindowSharedData();
        ASSERT_NE(shared, nullptr);
        log.clear();
    }

    // The font "shared::shapes" described above; fonts live in the shared
    // object, which outlives the editor (the layer preparation keeps their
    // glyph layers as keys).
    void makeShapeFont()
    {
        auto* fontObject = dynamic_cast<CFontObject*>(make(sharedObject, CFontObject::kTag, "shapes", {}));
        ASSERT_NE(fontObject, nullptr);
        for (int32_t slot = 0; slot < CFontObject::kStyleCount; ++slot) {
            const auto style = CFontObject::Style(slot);
            auto* font = new CFont();
            for (int32_t code = 0; code < 128; ++code) {
                const int32_t height = code == ' ' ? 0 : 14 + 2 * (code % 5);
                const int32_t width = code == ' ' ? 0 : 11;
                auto cover = [style, width, height](int32_t x, int32_t y) -> uint8_t {
                    const bool edge = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
                    if (style == CFontObject::Style::kRegular)
                        return edge ? 255 : 0;
                    if (style == CFontObject::Style::kBold)
                        return 255;
                    return edge || (x + y) % 2 == 0 ? 255 : 0;
                };
                auto* image = new CImage();
                image->addLayer(coverageLayer(0, width, height, 2.0, 2, -height, cover, 16.0));
                font->setImage(code, image);
            }
            font->ascent = 14.5;
            font->descent = 3.25;
            font->height = 10.5;
            fontObject->setStyleFont(style, font);
        }
    }

    // The image set "is.button" (see above), layer scale 2 but "Many" (1).
    void makeButtonSet()
    {
        CObject* is = nullptr;
        ASSERT_OK(sharedObject->addChild(&is, CString("content"), CString("is"), false));
        CObject* made = nullptr;
        ASSERT_OK(is->addChild(&made, CString(CImageSetObject::kTag), CString("button"), false));
        auto* object = dynamic_cast<CImageSetObject*>(made);
        ASSERT_NE(object, nullptr);
        auto full = [](int32_t, int32_t) -> uint8_t { return 255; };
        auto* set = new CImageSet();
        auto add = [set](int32_t index, const char* range, std::vector<CImageLayer*> layers) {
            auto* image = new CImage();
            for (CImageLayer* layer : layers)
                image->addLayer(layer);
            set->setImage(index, image);
            set->setRange(CString(range), index, index);
        };
        add(0, "HR", {coverageLayer(0, 400, 2, 2.0, 0, 0, full)});
        // An arrow pointing right.
        add(1, "DynListArrow", {coverageLayer(0, 12, 16, 2.0, 0, 0, [](int32_t x, int32_t y) -> uint8_t {
                return x <= (y < 8 ? y : 15 - y) ? 255 : 0;
            })});
        // A disc in colour 0 with a ring in colour 2 around it.
        add(2, "Pic", {coverageLayer(0, 24, 24, 2.0, 0, 0, [](int32_t x, int32_t y) -> uint8_t {
                const int32_t d = (x - 12) * (x - 12) + (y - 12) * (y - 12);
                return d < 36 ? 255 : 0;
            }), coverageLayer(2, 24, 24, 2.0, 0, 0, [](int32_t x, int32_t y) -> uint8_t {
                const int32_t d = (x - 12) * (x - 12) + (y - 12) * (y - 12);
                return d >= 64 && d < 144 ? 255 : 0;
            })});
        // Layer k covers column k only.
        std::vector<CImageLayer*> many;
        for (int32_t k = 0; k < 12; ++k)
            many.push_back(coverageLayer(0, 12, 4, 1.0, 0, 0, [k](int32_t x, int32_t) -> uint8_t {
                return x == k ? 255 : 0;
            }));
        add(3, "Many", many);
        add(4, "X", {coverageLayer(0, 12, 12, 2.0, 0, 0, full)});
        object->setImageSet(set);
    }

    // A list view in the drawing colours; the attributes after the defaults.
    CTextView* listView(const char* name, AttrList attrs)
    {
        // "/": the palette names as they are, without the view's prefix.
        AttrList all{{"font-name", "shared::shapes"},           {"text-alignment", "left"},
                     {"text-alignment-v", "top"},          {"text-color", "/TextPlain"},
                     {"text-color1", "/TextC1"},            {"paragraph-hover-color", "/RowHover"},
                     {"paragraph-select-color", "/RowSelect"}, {"paragraph-select-text-color", "/SelectText"},
                     {"is-paragraph-selectable", "true"},  {"is-paragraph-hoverable", "true"},
                     {"disabled-paragraph-opacity", "0.4"}};
        all.insert(all.end(), attrs.begin(), attrs.end());
        return textView(name, all);
    }
    // Places the view at a frame with a clip (the visible part), as the
    // layout does.
    static void place(CTextView* view, const CViewRect& frame, const CViewRect& clip)
    {
        view->getArea()->setFrameRect(frame);
        view->getArea()->setClipRect(clip);
        ASSERT_OK(view->handleViewAreaUpdate(frame, clip));
    }
    static void place(CTextView* view, const CViewRect& frame) { place(view, frame, frame); }
    // What the tile renderer does with one view: its layers prepared and the
    // queued ones resampled, the tile's clip narrowed to the view's clip
    // while it renders.
    void render(CTextView* view, CTestTile& tile)
    {
        const CPixelRect whole = tile.context.clip;
        CPixelRect clip;
        if (view->clipSlotToContext(0, tile.context, clip)) {
            EXPECT_TRUE(view->prepareLayers(tile.context));
            shared->prepareQueuedLayers(0);
            tile.context.clip = clip;
            view->renderInto(tile.context);
            tile.context.clip = whole;
        }
    }
    // The palette colour's own shade (255) as drawn opaque.
    const CColor::Shade& shadeOf(const char* name)
    {
        return palette->findColor(CString(name), 0.0)->shades()[255];
    }
    static bool isColor(const uint8_t* pixel, const CColor::Shade& shade)
    {
        return pixel[0] == shade.red && pixel[1] == shade.green && pixel[2] == shade.blue;
    }
    const CColor* named(const char* name) { return palette->findColor(CString(name), 0.0); }

    CDynamicPalette* palette = nullptr;
    CWindowSharedData* shared = nullptr;
};

} // namespace zel::test
