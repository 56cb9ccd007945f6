#pragma once
// The editor fixture of the colour tests: EditorParamTest with the colour
// classes registered and the fixture tree "Palette.xml" loaded under "ui"
// (the palette "ui.palette" and the swatch "ui.color-swatch"; the tree says
// what each colour shows); the debug log's lines of the load are kept in
// `loadLog`. An event recorder "ui.recorder" hears the
// palette's events from before the load on. Before the load the palette
// parameter (the raw "plugin.blob") holds stored data of version 2, which
// gives every editable colour its defaults.

#include "ColorShades.h"
#include "PaletteDataBytes.h"
#include "Graphics/CColor.h"
#include "UI/CListItemText.h"
#include "UI/Colors/CColorSwatch.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/CDynamicColorData.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Colors/CPaletteData.h"
#include "UI/Params/CValueList.h"
#include "UI/Params/ListFixture.h"
#include "support/EditorParamFixture.h"
#include "support/EventRecorder.h"

#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"

#include <string>
#include <vector>

namespace zel::test {

inline const CCreatorRecord kColorClasses[] = {
    {CColorSwatch::kTag, &CColorSwatch::create, &CObject::bindClass},
    {CDynamicColor::kTag, &CDynamicColor::create, &CDynamicColor::bindClass},
    {CDynamicPalette::kTag, &CDynamicPalette::create, &CObject::bindClass},
    {"", nullptr, nullptr},
};
// The entries of stored palette data (which must end where its end mark is).
inline std::vector<CPaletteData::CEntry> readPaletteEntries(const uint8_t* bytes, uint32_t size, uint32_t& version)
{
    CMemoryReader in(bytes, size);
    std::vector<CPaletteData::CEntry> entries;
    EXPECT_OK(CPaletteData::readVersion(in, version));
    for (;;) {
        CPaletteData::CEntry e;
        EXPECT_OK(CPaletteData::readEntry(in, e));
        if (e.name.isEmpty())
            break;
        entries.push_back(e);
    }
    EXPECT_EQ(in.getRemaining(), 0u);
    return entries;
}

// An empty palette cache record, so that no cache of an earlier test of the
// process is read.
inline void clearPaletteCache()
{
    CAppData::local()->writeData(CString("ui-palette-cache"), CBuffer(), nullptr, CAppData::kTypeData);
}

// The builds of every record of the palette.
inline uint32_t totalBuilds(const CDynamicPalette* palette)
{
    uint32_t n = 0;
    for (const auto& record : palette->getColorRecords())
        n += builds(*record.value);
    return n;
}

class PaletteTest : public EditorParamTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kColorClasses);
        registerMissingClasses(kListClasses);
        startupListItemTexts();
        EditorParamTest::SetUp();
        recorder = addEventRecorder(ui);
        ASSERT_NE(recorder, nullptr);
        recorder->watch("ui.palette", CDynamicPalette::kUpdatedEvent);
        recorder->watch("ui.palette", CDynamicPalette::kUpdatedFromParamEvent);
        // No cache from an earlier test of the process.
        clearCache();
        setStoredPalette(initialStoredPalette());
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

    // What the palette parameter holds when the tree loads.
    virtual CBuffer initialStoredPalette() { return paletteData({}, 2); }
    static void clearCache() { clearPaletteCache(); }
    static CBuffer cacheRecord()
    {
        CBuffer bytes;
        CAppData::local()->readData(CString("ui-palette-cache"), bytes, CAppData::kTypeData, false);
        return bytes;
    }
    // Destroys the palette, which writes the cache when it is dirty, and
    // loads the tree again.
    void reload()
    {
        CObject::destroy(palette);
        CObject::destroy(ui->findChild(CString("color-swatch")));
        log.clear();
        loadEditorTree("Palette.xml");
        palette = dynamic_cast<CDynamicPalette*>(ui->findChild(CString("palette")));
        ASSERT_NE(palette, nullptr);
    }

    // The palette parameter's value, set on the audio side and delivered.
    void setStoredPalette(CBuffer bytes)
    {
        audioParam(kBlob)->setRaw(0, 0, bytes, nullptr, nullptr, {});
        drain();
    }
    // The palette parameter's value as the editor sees it.
    std::vector<uint8_t> storedPalette()
    {
        const CBuffer* data = palette->getRegisteredUIParam(palette->getPaletteParamId())->getElementData(0, 0);
        return data != nullptr ? std::vector<uint8_t>(data->data(), data->data() + data->size()) : std::vector<uint8_t>();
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
