#pragma once
// The editor fixture of the colour tests: EditorParamTest with the colour
// classes registered and the fixture tree "Palette.xml" loaded under "ui"
// (the palette "ui.palette" and the swatch "ui.color-swatch"; the tree says
// what each colour shows); the debug log's lines of the load are kept in
// `loadLog`. An event recorder "ui.recorder" hears the
// palette's events from before the load on.

#include "ColorShades.h"
#include "Graphics/CColor.h"
#include "UI/CListItemText.h"
#include "UI/Colors/CColorSwatch.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/CDynamicColorData.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Params/CValueList.h"
#include "UI/Params/ListFixture.h"
#include "support/EditorParamFixture.h"
#include "support/EventRecorder.h"

#include <string>
#include <vector>

namespace zel::test {

inline const CCreatorRecord kColorClasses[] = {
    {CColorSwatch::kTag, &CColorSwatch::create, &CObject::bindClass},
    {CDynamicColor::kTag, &CDynamicColor::create, &CDynamicColor::bindClass},
    {CDynamicPalette::kTag, &CDynamicPalette::create, &CObject::bindClass},
    {"", nullptr, nullptr},
};
class PaletteTest : public EditorParamTest {
protected:
    void SetUp() override
    {
        registerClassesOnce(kColorClasses);
        registerClassesOnce(kListClasses);
        startupListItemTexts();
        EditorParamTest::SetUp();
        recorder = addEventRecorder(ui);
        ASSERT_NE(recorder, nullptr);
        recorder->watch("ui.palette", CDynamicPalette::kUpdatedEvent);
        recorder->watch("ui.palette", CDynamicPalette::kUpdatedFromParamEvent);
        log.clear();
        loadEditorTree("Palette.xml");
        loadLog = log.texts;
        log.clear();
        palette = dynamic_cast<CDynamicPalette*>(ui->findChild(CString("palette")));
        ASSERT_NE(palette, nullptr);
    }
    void TearDown() override
    {
        EditorParamTest::TearDown();
        shutdownListItemTexts();
    }

    // A colour of the palette by its path below "ui.palette".
    CDynamicColor* color(const char* path)
    {
        return dynamic_cast<CDynamicColor*>(palette->findObject(CString((std::string(".") + path).c_str())));
    }
    // How many times the colours of a name's record have been built.
    uint32_t builds(const char* name) { return test::builds(*palette->getColorRecords().lookup(CString(name))[0]); }
    Rgb find(const char* name, int shade = 255, double position = 0.0)
    {
        return shadeOf(palette->findColor(CString(name), position), shade);
    }

    CDynamicPalette* palette = nullptr;
    CEventRecorder* recorder = nullptr;
    // What the debug log got while the tree loaded.
    std::vector<std::string> loadLog;
};

} // namespace zel::test
