#pragma once
// Main thread only, but for the getters, which render workers call too:
// declared in the shared tree; the text layout reads it.
//
// A font of the product data (tag "font", "shared::font.base"): up to five
// styles of one font, each declared by a child whose attribute
// "is-font-style" is true, whose short name is the style ("regular",
// "bold", ...) and whose "file" names the font resource. The fonts are
// loaded when the object initialises its children.
//
//   <font name="base">
//     <core:object name="regular" is-font-style="true" file="../../../Gfx/Fonts/base.fnt"/>
//     <core:object name="bold" is-font-style="true" file="../../../Gfx/Fonts/base_b.fnt"/>
//   </font>
//
// A font that fails to load is dropped, so that its style reads as absent
// (readers fall back to the regular font, or get null and draw no text).
// While the product defers its editor resources (CEditorResources), the
// styles' files are only recorded; they are decoded by the first editor's
// attach or the first getter, whichever comes first.

#include "Core/CObject.h"
#include "Core/CString.h"
#include "UI/Resources/CDeferredSlots.h"

#include <cstdint>
#include <mutex>

namespace zel {

class CFont;

class CFontObject : public CObject {
public:
    static constexpr char kTag[] = "font";
    static constexpr char kStyleAttr[] = "is-font-style";
    static constexpr char kFileAttr[] = "file";

    // The style slots, in the sorted order of the style names.
    enum class Style : int32_t { kBold = 0, kBoldItalic, kItalic, kRegular, kSuperscript };
    static constexpr int32_t kStyleCount = 5;

    CFontObject();
    ~CFontObject() override;

    // Creator-table record: {CFontObject::kTag, &CFontObject::create, &CFontObject::bindClass}
    static CObject* create() { return new CFontObject(); }
    static void bindClass(CClassInfo& info) { CObject::bindClass(info); }

    // Loads the font of every style child, in child order. An unknown style
    // name or a failed load ends it with the error (this object's full name
    // as detail); the styles of later children stay unloaded.
    CError* initChilds() override;

    // Decodes the styles recorded while deferring, if any; a style that
    // fails is logged and stays absent.
    void finishLoading() const;
    // Recorded while deferring and not decoded yet.
    bool isDeferred() const { return slots_.isPending(); }
    // The bytes of the files recorded and not decoded yet.
    int64_t deferredBytes() const;

    // The font of the style, else the regular font; null when neither is
    // loaded.
    CFont* getFont(Style style) const;
    // The font loaded for exactly that style, or null.
    CFont* getStyleFont(Style style) const;
    // Gives the object an owned font for the style (null empties the slot),
    // destroying the one it had: fonts made in code rather than loaded.
    void setStyleFont(Style style, CFont* font);

    // The slot of a style name; false for a name that is none of the five.
    static bool styleOfName(const CString& name, Style& style);

private:
    // Loads the font of `file` into the style's slot; on a failure the slot
    // is emptied and the error returned.
    CError* loadStyle(Style style, const CString& file);
    // The font of `file`, or null with the error.
    static CFont* decodeFont(const CString& file, CError*& error);

    // Null where no font is loaded for the style.
    CDeferredSlots<CFont, kStyleCount, FailedSlot::kEmpty> slots_;
    // Held over the deferred styles' decoding (but see
    // CEditorResources::lockForDecoding) and by the setters.
    mutable std::mutex decodeMutex_;
};

} // namespace zel
