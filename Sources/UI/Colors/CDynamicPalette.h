#pragma once
// Main thread only (the editor's), like every object of the UI tree.
//
// "ui:dynamic-palette": the editor's single colour registry. Its children
// are the dynamic colours (CDynamicColor), grouped by "core:object"
// children whose "title" heads a group in the colour editor's list. It owns
// one colour record per colour name, answers every request for a colour by
// name (`findColor`), and raises "dynamic-palette-updated" when colours
// changed after start-up.
//
// Start-up: `init` reads the palette cache (CPaletteCache), whose records
// then wait for their colours; the colours register themselves while they
// initialise; then `initChilds` applies the user's stored palette, the raw
// value of the UI parameter ".ui-param-palette" (CPaletteData), makes every
// colour ready and derives it at most once (`applyPalette`), and fills the
// colour list (the value list named by "color-list"). A colour change
// during that pass only marks the cache dirty. Once fully initialised, a
// colour change stores the palette into the parameter as one undo step, and
// a change of the parameter applies it again. The cache is written back
// when the palette is detached, if a colour changed since it was read.
//
// Damaged data never stops the editor: a stored palette that cannot be read
// still gives every colour not set its defaults (the error is logged), and
// a cache that cannot be read is dropped and written anew at tear-down.
//
// The records and the name maps are independent: a record outlives its
// colour objects, and a colour that copies its parent is entered with its
// parent as the object. A record replaced while a colour still points to
// it (two colours declaring one name with different gradient sizes or hover
// presence) is retired and freed with the palette, never under the colour.

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Graphics/CColor.h"
#include "UI/Colors/CPaletteData.h"
#include "UI/Params/CUIParamUpdateHandler.h"

#include <cstdint>

namespace zel {

class CBuffer;
class CDynamicColor;
class CDynamicColorData;
class CUIParam;

class CDynamicPalette : public CObject, public CUIParamUpdateHandler {
public:
    static constexpr char kTag[] = "ui:dynamic-palette";
    static constexpr char kUpdatedEvent[] = "dynamic-palette-updated";
    static constexpr char kUpdatedFromParamEvent[] = "palette-updated-from-param";
    // The UI parameter holding the user's palette, relative to the palette.
    static constexpr char kPaletteParamPath[] = ".ui-param-palette";
    // The answer for names that are not registered.
    static constexpr uint32_t kFallbackTone = 0x454545;
    static constexpr double kFallbackContrast = 0.5;
    // The shades of a found colour that was never derived.
    static constexpr CColor::Shade kNotDerivedShade = {64, 64, 64, 255};

    CDynamicPalette();
    ~CDynamicPalette() override;

    // Reads the cache, registers the palette parameter, writes the first
    // timing line and builds the fallback colour.
    CError* init() override;
    // Makes every colour ready and derived, fills the colour list, writes
    // the second timing line.
    CError* initChilds() override;
    // Writes the cache when a colour changed since it was read.
    void detachFromParent() override;

    // --- virtual operations after those of CObject, in this order
    // The palette parameter (or another registered one) changed.
    virtual CError* updateUIParamById(const CUIParamUpdate& update);

    // The handler's operation for a registered parameter: `updateUIParamById`.
    CError* onUIParamUpdateById(const CUIParamUpdate& update) override;

    // The record kept under `name`, made anew when there is none or its
    // colour count or hover presence differ.
    CDynamicColorData* getColorData(const CString& name, int32_t gradientSize, bool hoverable);
    // Enters `owner` under `name` and, when not empty, `hoverName`; a later
    // registration of a name replaces the earlier one.
    void registerColor(CDynamicColor* owner, const CString& name, const CString& hoverName);
    // The colour for a name: a colour's gradient colour at `position`, else
    // the hover colour of the colour with that hover name, else (logged)
    // the fallback colour. Never null. A colour never derived answers a
    // uniform dark grey.
    CColor* findColor(const CString& name, double position);
    // Called by a colour whose record changed.
    CError* onColorChanged();
    // Fills the colour editor's list.
    CError* buildColorList();
    // Applies the stored palette of the parameter (`applyPaletteData`);
    // nothing without the parameter or without data.
    CError* applyPalette();
    // Sets the editable colours named by the data, gives every other
    // editable colour its defaults, then makes every colour ready and
    // derives it; "dynamic-palette-updated" at the end. Data that cannot be
    // read is logged, not returned: the entries before the failure stay.
    CError* applyPaletteData(const CBuffer& data);
    // Writes every colour registered with an editable owner into the
    // parameter; once the palette is fully initialised as one mergeable
    // undo step.
    CError* storePalette();
    // The stored palette of the current colours (what `storePalette` sets).
    CError* writePaletteData(CBuffer& data) const;
    // The cache record: read at `init` (a damaged one is logged and marks
    // the cache dirty; never an error), written at tear-down when dirty.
    CError* loadCache();
    void saveCache();
    // Deletes the record kept under the name (the cache reader's, before
    // any colour uses it).
    void dropColorData(const CString& name);

    // --- read access
    const CTreeMap<CString, CDynamicColorData*>& getColorRecords() const { return records_; }
    const CTreeMap<CString, CDynamicColor*>& getColorsByName() const { return colorsByName_; }
    const CTreeMap<CString, CDynamicColor*>& getColorsByHoverName() const { return colorsByHoverName_; }
    CDynamicColor* findRegisteredColor(const CString& name) const;
    const CColor& getFallbackColor() const { return fallback_; }
    bool isCacheDirty() const { return isCacheDirty_; }
    bool isApplying() const { return isApplying_; }
    int32_t getPaletteParamId() const { return paletteParamId_; }

    static CObject* create() { return new CDynamicPalette(); }

private:
    // The palette parameter when the handler is active and it is
    // registered, else null.
    CUIParam* paletteParam() const;
    // Steps of `applyPaletteData`: the entries of the data onto the
    // colours, then the defaults and the derivation.
    CError* applyStoredColors(const CBuffer& data);
    CError* applyEntry(CDynamicColor* color, const CPaletteData::CEntry& entry);
    // The "%s" line with the seconds since `start` and since the module was
    // loaded, followed by the palette's name.
    void logTiming(const char* label, uint64_t start) const;
    // The pass of `applyPalette` over the colours by name.
    CError* applyDefaultsAndDerive();
    // The defaults of one editable colour: from its copy-default-from
    // source when registered, else its own declared values.
    CError* applyDefaults(CDynamicColor* color);

    CTreeMap<CString, CDynamicColorData*> records_; // owned
    CTreeMap<CString, CDynamicColor*> colorsByName_;
    CTreeMap<CString, CDynamicColor*> colorsByHoverName_;
    CColor fallback_;
    bool isCacheDirty_ = false;
    int32_t paletteParamId_ = -1;
    bool isApplying_ = false;
    CArray<CDynamicColorData*, 4> retired_; // owned
};

} // namespace zel
