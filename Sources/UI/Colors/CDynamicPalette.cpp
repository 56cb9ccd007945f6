/*
 * Keeps the registry of dynamic colours and carries the user's palette between the stored
 * parameter, the colour objects and the cache. Stored data flow through `applyPaletteData`:
 * entries are set on the registered colours, the rest get defaults, and then each colour is made
 * ready and reads its adjustments. In the other direction a changed colour calls `onColorChanged`,
 * which writes all editable colours back into the parameter. `isApplying_` keeps the two
 * directions apart, so that applying a palette does not store it again. `isCacheDirty_` gathers
 * changes until `detachFromParent` saves the records.
 */
#include "UI/Colors/CDynamicPalette.h"

#include "Core/CBuffer.h"
#include "Core/CLoadTime.h"
#include "Core/CMemoryReader.h"
#include "Core/CStringArray.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/CDynamicColorData.h"
#include "UI/Colors/CPaletteCache.h"
#include "UI/Colors/CPaletteColorList.h"
#include "UI/Colors/ColorConversion.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CValueList.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <string>

namespace zel {

namespace {

// The three tones of a colour's gradient, in the order of the stored entry.
constexpr int32_t kToneCount = 3;
constexpr const char* kToneAttrs[kToneCount] = {"tone", "tone2", "tone3"};

// Sets the tones as attribute texts, one after the other. A failure stops there, and the tones
// already set stay set.
CError* setTones(CDynamicColor* color, const std::array<CString, kToneCount>& tones)
{
    for (int32_t k = 0; k < kToneCount; ++k)
        if (CError* error = color->setAttribute(CString(kToneAttrs[k]), tones[size_t(k)]))
            return CError::add(error, ZEL_HERE, color->getFullName());
    return nullptr;
}

// `start` must be an earlier reading of the same clock, since the difference is unsigned.
// 2,500,000,000 ns give 2.5.
double secondsSince(uint64_t start)
{
    return double(monotonicNanos() - start) * 1e-9;
}

} // namespace

CDynamicPalette::CDynamicPalette() = default;

CDynamicPalette::~CDynamicPalette()
{
    // A record is either in the map or in the retired list, as `getColorData` moves it from one to
    // the other, so nothing is deleted twice.
    for (auto& entry : records_)
        delete entry.value;
    for (CDynamicColorData* record : retired_)
        delete record;
}

CError* CDynamicPalette::init()
{
    if (CError* error = CObject::init())
        return CError::add(error, ZEL_HERE, getFullName());
    const uint64_t start = monotonicNanos();
    // The flags are reset before the cache is loaded, because `loadCache` may mark it dirty again.
    isCacheDirty_ = false;
    isApplying_ = false;
    if (CError* error = loadCache())
        return CError::add(error, ZEL_HERE, getFullName());
    // `paletteParam` looks the parameter up by this id, so it has to be known before `initChilds`
    // applies the palette.
    paletteParamId_ = registerUIParam(CString(kPaletteParamPath), true);
    logTiming("Dynamic palette init time 1", start);
    // Splits the fallback tone into its channels, 69 each for 0x454545. `findColor` hands out this
    // object itself, not a copy.
    fallback_.buildFromRGB((kFallbackTone >> 16) & 0xFF, (kFallbackTone >> 8) & 0xFF, kFallbackTone & 0xFF,
                           kFallbackContrast, 1.0, 0.0);
    return nullptr;
}

// The children come first: the colours register themselves while they initialise, and both the
// palette pass and the colour list work on what is registered.
CError* CDynamicPalette::initChilds()
{
    if (CError* error = CObject::initChilds())
        return CError::add(error, ZEL_HERE, getFullName());
    const uint64_t start = monotonicNanos();
    if (CError* error = applyPalette())
        return CError::add(error, ZEL_HERE, getFullName());
    if (CError* error = buildColorList())
        return CError::add(error, ZEL_HERE, getFullName());
    logTiming("Dynamic palette init time 2", start);
    return nullptr;
}

void CDynamicPalette::logTiming(const char* label, uint64_t start) const
{
    // A longer line is cut off by `snprintf`, not written past the buffer.
    char line[128];
    std::snprintf(line, sizeof line, "%s: %.4f s @ %.4f s", label, secondsSince(start), secondsSinceLoad());
    logWithName(line);
}

CError* CDynamicPalette::onUIParamUpdateById(const CUIParamUpdate& update)
{
    return updateUIParamById(update);
}

// Updates that arrive before the palette is fully loaded are ignored. For the palette parameter
// the colours are applied first, so listeners to the event below already find the new values. The
// event is raised for other registered parameters too.
CError* CDynamicPalette::updateUIParamById(const CUIParamUpdate& update)
{
    if (getStage() < kStageLoaded)
        return nullptr;
    if (update.id == paletteParamId_) {
        if (CError* error = applyPalette())
            return CError::add(error, ZEL_HERE, getFullName());
    }
    if (CError* error = raiseEvent(CString(kUpdatedFromParamEvent)))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CDynamicColorData* CDynamicPalette::getColorData(const CString& name, int32_t gradientSize, bool hoverable)
{
    // A reference to the map's slot: an unknown name gets a null entry here, and the assignment
    // below fills or replaces it in place.
    CDynamicColorData*& record = records_[name];
    // The record's shape is fixed when it is made, so both parts must match. A record with five
    // colours and no hover colour does not serve a request for five colours with one.
    const bool matches = record != nullptr && record->getGradientSize() == gradientSize &&
        (record->getHoverColor() != nullptr) == hoverable;
    if (matches)
        return record;
    // A colour may still point to the record it replaces.
    if (record != nullptr)
        retired_.add(record);
    record = new CDynamicColorData(gradientSize, hoverable);
    return record;
}

// An empty hover name is not entered, as otherwise all colours without one would share a single
// key.
void CDynamicPalette::registerColor(CDynamicColor* owner, const CString& name, const CString& hoverName)
{
    colorsByName_[name] = owner;
    if (!hoverName.isEmpty())
        colorsByHoverName_[hoverName] = owner;
}

// Uses `lookup` and not the index operator, so that asking for an unknown name adds no entry.
CDynamicColor* CDynamicPalette::findRegisteredColor(const CString& name) const
{
    CDynamicColor* const* color = colorsByName_.lookup(name);
    return color != nullptr ? *color : nullptr;
}

// Names of colours win over hover names when both maps hold the same one. The fallback also
// answers when a registered colour returns null, and that case is not logged.
CColor* CDynamicPalette::findColor(const CString& name, double position)
{
    CColor* color = nullptr;
    if (CDynamicColor* const* owner = colorsByName_.lookup(name))
        color = (*owner)->getGradientColor(position);
    else if (CDynamicColor* const* hoverOwner = colorsByHoverName_.lookup(name))
        color = (*hoverOwner)->getHoverColor(position);
    else
        logWithName(("Color not found: '" + name.toStdString() + "'").c_str());
    if (color == nullptr)
        return &fallback_;
    // Render workers resolving their records at once may meet the same
    // colour not derived yet: its grey is filled once, under this lock.
    static std::mutex notDerivedFill;
    std::lock_guard<std::mutex> hold(notDerivedFill);
    // The test is made under the lock, so a second caller with the same colour finds the shades
    // present and does not fill them again.
    if (color->shades() == nullptr)
        color->buildUniform(kNotDerivedShade);
    return color;
}

void CDynamicPalette::detachFromParent()
{
    // Saved while the palette is still attached to its parent.
    saveCache();
    CObject::detachFromParent();
}

// The cache is marked dirty before the early return, so changes made while a palette is applied or
// during start-up are still saved at the end. The return itself keeps a half-applied palette from
// being written into the parameter and becoming an undo step.
CError* CDynamicPalette::onColorChanged()
{
    isCacheDirty_ = true;
    if (isApplying_ || getStage() < kStageLoaded)
        return nullptr;
    if (CError* error = storePalette())
        return CError::add(error, ZEL_HERE, getFullName());
    if (CError* error = raiseEvent(CString(kUpdatedEvent)))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CDynamicPalette::buildColorList()
{
    CValueList* list = nullptr;
    if (CError* error = findObjectByAttr(list, CString("color-list"), true))
        return CError::add(error, ZEL_HERE, getFullName());
    CStringArray items;
    CPaletteColorList::collect(*this, items);
    if (CError* error = list->setValues(items))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

// Null means that there is no parameter to work with; `applyPalette` and `storePalette` take it as
// nothing to do, not as an error.
CUIParam* CDynamicPalette::paletteParam() const
{
    if (!isIdMode() || !isUIParamActive())
        return nullptr;
    return getRegisteredUIParam(paletteParamId_);
}

CError* CDynamicPalette::applyPalette()
{
    CUIParam* param = paletteParam();
    if (param == nullptr)
        return nullptr;
    const CBuffer* data = param->getElementData(0, 0);
    if (data == nullptr || data->size() == 0)
        return nullptr;
    // The parameter's buffer may change while the colours announce changes.
    const CBuffer copy(*data);
    return applyPaletteData(copy);
}

CError* CDynamicPalette::applyPaletteData(const CBuffer& data)
{
    // While this is set, `onColorChanged` only marks the cache dirty, so the attribute changes
    // below neither store the palette nor raise an event for each colour.
    isApplying_ = true;
    // Colours are not ready while their attributes change, so none is derived from a mix of old
    // and new values. The mark from an earlier pass is cleared too; otherwise a colour that the
    // new data no longer name would keep its old values and miss its defaults.
    for (auto& entry : colorsByName_) {
        entry.value->setReady(false);
        entry.value->setSetFromPalette(false);
    }
    // The data come from user files and colour schemes: damaged data are
    // reported, and every colour still gets its values below.
    if (CError* error = applyStoredColors(data))
        CError::logAndRelease(CError::add(error, ZEL_HERE, getFullName()));
    CError* error = applyDefaultsAndDerive();
    // Also after an error: later changes are announced again.
    isApplying_ = false;
    if (error != nullptr)
        return CError::add(error, ZEL_HERE, getFullName());
    // Raised once for the whole pass, after `isApplying_` is cleared, so a colour that a listener
    // changes is stored as usual.
    if (CError* raised = raiseEvent(CString(kUpdatedEvent)))
        return CError::add(raised, ZEL_HERE, getFullName());
    return nullptr;
}

// Reads entry after entry until one has an empty name, which ends the list. Data of another
// version are not an error: no colour is marked as set, and the editable ones get their defaults
// afterwards.
CError* CDynamicPalette::applyStoredColors(const CBuffer& data)
{
    CMemoryReader in(data.data(), data.size());
    uint32_t version = 0;
    if (CError* error = CPaletteData::readVersion(in, version))
        return CError::add(error, ZEL_HERE);
    if (version != CPaletteData::kVersion)
        return nullptr;
    for (;;) {
        CPaletteData::CEntry entry;
        if (CError* error = CPaletteData::readEntry(in, entry))
            return CError::add(error, ZEL_HERE);
        if (entry.name.isEmpty())
            return nullptr;
        CDynamicColor* color = findRegisteredColor(entry.name);
        // An entry for an unknown name can simply be skipped, because it has been read completely
        // and the reader stands at the next one.
        if (color == nullptr)
            continue;
        // The mark makes `applyDefaultsAndDerive` pass over this colour when it hands out
        // defaults.
        color->setSetFromPalette(true);
        if (CError* error = applyEntry(color, entry))
            return CError::add(error, ZEL_HERE);
    }
}

// Takes over only what the colour declares as editable. An entry carries all the adjustments and
// tones, so the values of the other features are dropped here.
CError* CDynamicPalette::applyEntry(CDynamicColor* color, const CPaletteData::CEntry& entry)
{
    const CDynamicColor::CEditableFeatures& features = color->getFeatures();
    const struct {
        bool editable;
        const char* attribute;
        double value;
    } adjustments[] = {
        {features.brightness, "brightness", entry.brightness},
        {features.contrast, "contrast", entry.contrast},
        {features.opacity, "opacity", entry.opacity},
    };
    for (const auto& adjustment : adjustments)
        if (adjustment.editable)
            if (CError* error = color->setAttributeDouble(CString(adjustment.attribute), adjustment.value))
                return CError::add(error, ZEL_HERE, color->getFullName());
    if (features.tone)
        if (CError* error = setTones(color, {colorToHexText(entry.tone), colorToHexText(entry.tone2),
                                             colorToHexText(entry.tone3)}))
            return CError::add(error, ZEL_HERE);
    return nullptr;
}

// Writes one entry for each registered name with an editable owner, so an owner registered under
// two names appears twice. The entry holds all values, including those that are not editable;
// `applyEntry` filters them when the data are applied.
CError* CDynamicPalette::writePaletteData(CBuffer& data) const
{
    CWriteSeqBuffer out;
    if (CError* error = CPaletteData::writeVersion(out))
        return CError::add(error, ZEL_HERE, getFullName());
    for (const auto& registered : colorsByName_) {
        CDynamicColor* owner = registered.value;
        if (!owner->getFeatures().isEditable())
            continue;
        CPaletteData::CEntry entry;
        entry.name = registered.key;
        entry.brightness = owner->getAttrDouble("brightness");
        entry.contrast = owner->getAttrDouble("contrast");
        entry.opacity = owner->getAttrDouble("opacity");
        // The colours keep their tones as text and the entry holds numbers; `applyEntry` converts
        // them back with `colorToHexText`.
        entry.tone = parseHexColorText(owner->getAttrString("tone"));
        entry.tone2 = parseHexColorText(owner->getAttrString("tone2"));
        entry.tone3 = parseHexColorText(owner->getAttrString("tone3"));
        if (CError* error = CPaletteData::writeEntry(out, entry))
            return CError::add(error, ZEL_HERE, getFullName());
    }
    // `applyStoredColors` finishes without an error only at an entry with an empty name, so the
    // list must be closed.
    if (CError* error = CPaletteData::writeEnd(out))
        return CError::add(error, ZEL_HERE, getFullName());
    // The caller's buffer is touched only here, so it is unchanged after an error.
    out.detachData(data);
    return nullptr;
}

CError* CDynamicPalette::storePalette()
{
    CUIParam* param = paletteParam();
    if (param == nullptr)
        return nullptr;
    // The data are complete before the edit begins, so a failure while writing leaves neither an
    // open edit nor a changed parameter.
    CBuffer data;
    if (CError* error = writePaletteData(data))
        return CError::add(error, ZEL_HERE, getFullName());
    // One undo step; consecutive stores (a drag in the colour editor) merge.
    const bool bracket = getStage() >= kStageLoaded;
    // During start-up the value is set without an edit around it, and so without an undo step. The
    // same flag guards `endEdit`, which keeps the two calls paired.
    if (bracket)
        param->beginEdit(/*mergeable=*/true, CParamBridge::kNoMergeId, nullptr, /*usesAttachedAction=*/false);
    // The same element, 0 and 0, that `applyPalette` reads.
    param->setKindTwoValue(0, 0, data);
    if (bracket)
        param->endEdit(false);
    return nullptr;
}

// A cache of another version counts as unchanged, so it is written anew only once a colour
// changes. With nothing to read, the flag stays as `init` set it. No outcome is returned as an
// error, since the colours can be derived without the cache.
CError* CDynamicPalette::loadCache()
{
    switch (CPaletteCache::load(*this)) {
    case CPaletteCache::CLoadResult::kNothing:
        break;
    case CPaletteCache::CLoadResult::kRead:
    case CPaletteCache::CLoadResult::kOtherVersion:
        isCacheDirty_ = false;
        break;
    case CPaletteCache::CLoadResult::kDamaged:
        // Written anew at tear-down.
        isCacheDirty_ = true;
        break;
    }
    return nullptr;
}

void CDynamicPalette::saveCache()
{
    if (!isCacheDirty_)
        return;
    // Cleared first, so another call without a change in between writes nothing.
    isCacheDirty_ = false;
    CPaletteCache::save(*this);
}

// Frees the record at once, while `getColorData` retires a replaced one. A colour that still
// pointed to it would be left with a dangling pointer.
void CDynamicPalette::dropColorData(const CString& name)
{
    if (CDynamicColorData* const* record = records_.lookup(name))
        delete *record;
    records_.remove(name);
}

CError* CDynamicPalette::applyDefaultsAndDerive()
{
    // Each colour is derived at most once: none is ready while its
    // attributes are set, and a colour met again under another name finds
    // its values unchanged.
    for (auto& entry : colorsByName_) {
        CDynamicColor* color = entry.value;
        if (!color->isSetFromPalette() && color->getFeatures().isEditable()) {
            if (CError* error = applyDefaults(color))
                return CError::add(error, ZEL_HERE, getFullName());
        }
        // The colour must be ready before it reads its adjustments, as this is where it is
        // derived. An error ends the loop, and the colours after it stay not ready.
        color->setReady(true);
        if (CError* error = color->readAdjustments())
            return CError::add(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

// A registered source passes on its current attributes, not its declared defaults: if the user's
// palette set its brightness to 0.2, this colour gets 0.2 as well. When the source name is empty
// or not registered, the colour's own declared defaults apply.
CError* CDynamicPalette::applyDefaults(CDynamicColor* color)
{
    const CDynamicColor::CEditableFeatures& features = color->getFeatures();
    CDynamicColor* source = nullptr;
    if (!color->getCopyDefaultFrom().isEmpty())
        source = findRegisteredColor(color->getCopyDefaultFrom());
    struct Adjustment {
        bool editable;
        const char* attribute;
        double ownDefault;
    };
    const Adjustment adjustments[] = {
        {features.brightness, "brightness", color->getDefaultBrightness()},
        {features.contrast, "contrast", color->getDefaultContrast()},
        {features.opacity, "opacity", color->getDefaultOpacity()},
    };
    // Features that are not editable are skipped, so their attributes keep the values they have.
    for (const Adjustment& adjustment : adjustments) {
        if (!adjustment.editable)
            continue;
        const CString name(adjustment.attribute);
        const double value = source != nullptr ? source->getAttrDouble(name) : adjustment.ownDefault;
        if (CError* error = color->setAttributeDouble(name, value))
            return CError::add(error, ZEL_HERE, color->getFullName());
    }
    if (features.tone) {
        const uint32_t defaults[kToneCount] = {color->getDefaultTone(), color->getDefaultTone2(),
                                               color->getDefaultTone3()};
        std::array<CString, kToneCount> tones;
        // The source's tones are copied as text without parsing; only the colour's own defaults
        // are numbers and need converting.
        for (int32_t k = 0; k < kToneCount; ++k)
            tones[size_t(k)] = source != nullptr ? source->getAttrString(CString(kToneAttrs[k]))
                                                 : colorToHexText(defaults[k]);
        if (CError* error = setTones(color, tones))
            return CError::add(error, ZEL_HERE);
    }
    return nullptr;
}

} // namespace zel
