#include "UI/Resources/CFontObject.h"

#include "Graphics/CFont.h"
#include "UI/Resources/CEditorResources.h"

namespace zel {

namespace {

// The style names in slot order (sorted).
constexpr const char* kStyleNames[CFontObject::kStyleCount] = {"bold", "bold-italic", "italic", "regular",
                                                               "superscript"};

} // namespace

// Out of line, where the resources the slots own are complete types.
CFontObject::CFontObject() = default;
CFontObject::~CFontObject() = default;

bool CFontObject::styleOfName(const CString& name, Style& style)
{
    for (int32_t i = 0; i < kStyleCount; ++i)
        if (name == CString(kStyleNames[i])) {
            style = Style(i);
            return true;
        }
    return false;
}

CError* CFontObject::initChilds()
{
    if (CError* error = CObject::initChilds())
        return CError::add(error, ZEL_HERE, getFullName());
    for (CObject* child : getChildren()) {
        if (!child->getAttrBool(kStyleAttr))
            continue;
        const CString name = child->getName();
        Style style = Style::kRegular;
        if (!styleOfName(name, style))
            return CError::add(nullptr, ZEL_HERE, getFullName(),
                               "@zelstr_CFontObject_initChilds_UnknownFontStyle Unknown font style '%1'.", name);
        const CString file = child->getAttrString(kFileAttr);
        if (CEditorResources::isDeferring()) {
            std::lock_guard<std::mutex> decoding(decodeMutex_);
            slots_.record(size_t(style), file);
            continue;
        }
        if (CError* error = loadStyle(style, file))
            return CError::add(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CFont* CFontObject::decodeFont(const CString& file, CError*& error)
{
    auto* font = new CFont();
    error = font->load(file);
    if (error != nullptr) {
        // Half a font would draw some characters and drop others.
        delete font;
        font = nullptr;
    }
    return font;
}

CError* CFontObject::loadStyle(Style style, const CString& file)
{
    CError* error = nullptr;
    CFont* font = decodeFont(file, error);
    setStyleFont(style, font);
    return error;
}

int64_t CFontObject::deferredBytes() const
{
    int64_t bytes = 0;
    for (const CString& file : slots_.pendingFiles())
        if (!file.isEmpty())
            bytes += CEditorResources::resourceBytes(file);
    return bytes;
}

void CFontObject::finishLoading() const
{
    // As an image set's: one decode of the object at a time, the setters
    // waiting for it; the thread that started the decoding ahead decodes a
    // font a worker is decoding beside it, and the first decode to finish
    // gives the object its fonts.
    const std::unique_lock<std::mutex> decoding = CEditorResources::lockForDecoding(decodeMutex_);
    slots_.finish(&decodeFont, getFullName());
}

CFont* CFontObject::getStyleFont(Style style) const
{
    const int32_t i = int32_t(style);
    if (i < 0 || i >= kStyleCount)
        return nullptr;
    if (slots_.isPending())
        finishLoading();
    return slots_.get(size_t(i));
}

void CFontObject::setStyleFont(Style style, CFont* font)
{
    const int32_t i = int32_t(style);
    if (i < 0 || i >= kStyleCount) {
        delete font;
        return;
    }
    // After a decoding on its way; a font given in code replaces a recorded
    // one that is not decoded yet.
    std::lock_guard<std::mutex> decoding(decodeMutex_);
    slots_.give(size_t(i), font);
}

CFont* CFontObject::getFont(Style style) const
{
    CFont* font = getStyleFont(style);
    return font != nullptr ? font : getStyleFont(Style::kRegular);
}

} // namespace zel
