// Every text of the editor's windows read as drawn, in each of the built-in
// colour schemes: the main window and every secondary window, rendered
// through the product's tree at one and at two device pixels a point, each
// text's most contrasting glyph pixel against the median ground around its
// glyphs (support/TextContrast.h). The default scheme reads at 4.5 : 1, every
// other at 3 : 1. With ZEL_TEXT_CONTRAST_PICTURES naming a folder, every
// window read is written there as a PNG.
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Core/CClassRegistry.h"
#include "UI/Controls/CCaption.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/CViewArea.h"
#include "VST/EditorWindowCases.h"
#include "VST/EditorWindowsFixture.h"
#include "support/BuiltInSchemes.h"
#include "support/TextContrast.h"
#include "support/WindowCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

constexpr char kPaletteParam[] = "plugin.modMain.uicolor-params.palette";
// A text drawn in this colour leaves no ink.
constexpr char kTextColor[] = "text-color";
constexpr char kInvisible[] = "/Invisible";

struct CTextReading {
    std::string window;
    std::string text; // the view's path under its window, and its title
    CTextContrast contrast;
};

// The lowest ratio of a scheme at one scale, and where.
struct CSchemeLeast {
    double ratio = 1e9;
    std::string where;
};

class EditorLegibilityTest : public EditorWindowsTest {
protected:
    enum class Windows { kMain, kAll };

    void TearDown() override
    {
        // The scheme is stored with the user's settings: the default again.
        if (effect != nullptr && !schemes_.empty())
            applyScheme(schemes_.front());
        EditorWindowsTest::TearDown();
    }

    // The scheme's palette as the colour-scheme selector gives it to the
    // palette parameter.
    void applyScheme(const CScheme& scheme)
    {
        CAudioParam* param = effect->getParamCollector()->getSharedParam(CString(kPaletteParam));
        ASSERT_TRUE(param != nullptr && param->getDefinition() != nullptr) << kPaletteParam;
        CBuffer bytes = scheme.palette;
        param->setRaw(0, 0, bytes, nullptr, nullptr, {});
        desktop.pumpTicks(4);
    }

    // The views under `root` that draw a text: captions and text views,
    // shown.
    static std::vector<CViewBasePlacement*> textViews(CObject* root)
    {
        std::vector<CViewBasePlacement*> out;
        auto walk = [&](auto& self, CObject* object) -> void {
            for (CObject* child : object->getChildren()) {
                auto* view = dynamic_cast<CViewBasePlacement*>(child);
                if (view != nullptr && !view->isEffectivelyVisible())
                    continue;
                if (dynamic_cast<CCaption*>(child) != nullptr || dynamic_cast<CTextView*>(child) != nullptr)
                    out.push_back(view);
                self(self, child);
            }
        };
        walk(walk, root);
        return out;
    }

    // Every text of the window `root` drawn by `renderer`: the window as
    // shown against the same window with its texts in an invisible colour.
    std::vector<CTextReading> readWindow(const std::string& window, CObject* root, CWindowRenderer* renderer)
    {
        const std::vector<CViewBasePlacement*> views = textViews(root);
        const ViewHandle content = renderer->getContentView();
        const CRgbImage shown(windowPixels(desktop.ui, content));
        if (const char* folder = std::getenv("ZEL_TEXT_CONTRAST_PICTURES"))
            writeWindowPng(std::string(folder) + "/" + pictureName_ + "-" + window + ".png", desktop.ui, content);
        std::vector<CString> colours;
        for (CViewBasePlacement* v : views) {
            colours.push_back(v->getAttrString(CString(kTextColor)));
            EXPECT_OK(v->setAttribute(CString(kTextColor), CString(kInvisible)));
        }
        desktop.pumpTicks(3);
        const CRgbImage bare(windowPixels(desktop.ui, content));
        for (size_t i = 0; i < views.size(); ++i)
            EXPECT_OK(views[i]->setAttribute(CString(kTextColor), colours[i]));
        desktop.pumpTicks(3);

        const int margin = int(std::lround(renderer->getPixelRatio()));
        const std::string prefix = root->getFullName().toStdString() + ".";
        std::vector<CTextReading> out;
        for (CViewBasePlacement* v : views) {
            const CViewArea* a = v->getArea();
            if (a == nullptr)
                continue;
            using Var = CViewArea::Var;
            const double x = a->value(Var::x), y = a->value(Var::y);
            const CPixelBox box{int(std::floor(x)), int(std::floor(y)), int(std::ceil(x + a->value(Var::width))),
                                int(std::ceil(y + a->value(Var::height)))};
            CTextReading r;
            r.window = window;
            r.text = v->getFullName().toStdString().substr(prefix.size()) + " \"" +
                     v->getAttrString(CString("title")).toStdString() + "\"";
            r.contrast = measureTextContrast(shown, bare, box, margin);
            if (r.contrast.glyphPixels > 0)
                out.push_back(r);
        }
        return out;
    }

    // Every text of the main window and, with `Windows::kAll`, of each
    // secondary window in the current scheme, at the screen's backing
    // factor.
    std::vector<CTextReading> readWindows(Windows windows)
    {
        CObject* main = editor->uiRoot()->findObject(CString(kMainWindow));
        std::vector<CTextReading> all = readWindow("main", main, editor->renderer());
        EXPECT_GE(all.size(), 20u) << "texts of the main window";
        if (windows == Windows::kMain)
            return all;
        for (const CWindowCase& c : kWindows) {
            if (c.requiredClass[0] != '\0' &&
                CClassRegistry::instance().findCreator(CString(c.requiredClass)) == nullptr)
                continue;
            CView* root = openWindow(c.tag, "w", openerArgs(c.args));
            CWindowRenderer* renderer = rendererOf(root);
            EXPECT_NE(renderer, nullptr) << c.label;
            if (renderer == nullptr)
                continue;
            const std::vector<CTextReading> texts = readWindow(c.label, root, renderer);
            EXPECT_FALSE(texts.empty()) << "no text read in " << c.label;
            all.insert(all.end(), texts.begin(), texts.end());
            EXPECT_OK(renderer->runEvent(CString("close-window")));
            desktop.pumpTicks(3);
        }
        return all;
    }

    // Reads every scheme at the backing factor `scale`: each text at least
    // 4.5 : 1 in the first (default) scheme, 3 : 1 in the others. Prints
    // each scheme's lowest ratio and where.
    void checkEverySchemeAt(double scale, Windows windows)
    {
        schemes_ = builtInSchemes();
        ASSERT_EQ(schemes_.size(), 15u);
        ASSERT_NO_FATAL_FAILURE(attachEditor(scale));
        for (size_t s = 0; s < schemes_.size(); ++s) {
            const CScheme& scheme = schemes_[s];
            SCOPED_TRACE(scheme.name);
            ASSERT_NO_FATAL_FAILURE(applyScheme(scheme));
            pictureName_ = scheme.name.substr(scheme.name.find(':') + 1) + (scale > 1.0 ? "-2x" : "");
            const double least = s == 0 ? 4.5 : 3.0;
            CSchemeLeast lowest;
            for (const CTextReading& r : readWindows(windows)) {
                const CTextContrast& c = r.contrast;
                EXPECT_GE(c.ratio, least) << r.window << ": " << r.text << " ink " << c.ink.r << "," << c.ink.g << ","
                                          << c.ink.b << " on " << c.ground.r << "," << c.ground.g << "," << c.ground.b
                                          << " at " << c.inkBox.x0 << "," << c.inkBox.y0;
                if (c.ratio < lowest.ratio)
                    lowest = {c.ratio, r.window + ": " + r.text};
            }
            std::printf("%-16s %gx lowest %5.2f : 1  %s\n", scheme.name.c_str(), scale, lowest.ratio,
                        lowest.where.c_str());
        }
    }

private:
    std::vector<CScheme> schemes_;
    std::string pictureName_; // of the pictures written for a look
};

TEST_F(EditorLegibilityTest, EveryWindowsTextsReadInEverySchemeAtContentScale1)
{
    checkEverySchemeAt(1.0, Windows::kAll);
}

TEST_F(EditorLegibilityTest, TheMainWindowsTextsReadInEverySchemeAtContentScale2)
{
    checkEverySchemeAt(2.0, Windows::kMain);
}

// Every window at two device pixels a point (two minutes): under the long
// runs (label "ui-long").
TEST_F(EditorLegibilityTest, DISABLED_LongEveryWindowsTextsReadInEverySchemeAtContentScale2)
{
    checkEverySchemeAt(2.0, Windows::kAll);
}

} // namespace
