#include "UI/Resources/CFontObject.h"

#include "Graphics/CFont.h"

namespace zel {

namespace {

// The style names in slot order (sorted).
constexpr const char* kStyleNames[CFontObject::kStyleCount] = {"bold", "bold-italic", "italic", "regular",
                                                               "superscript"};

} // namespace

CFontObject::~CFontObject()
{
    for (int32_t i = kStyleCount - 1; i >= 0; --i) {
        delete fonts_[size_t(i)];
        fonts_[size_t(i)] = nullptr;
    }
}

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
        CFont*& slot = fonts_[size_t(style)];
        delete slot;
        slot = new CFont();
        if (CError* error = slot->load(child->getAttrString(kFileAttr))) {
            // Half a font would draw some characters and drop others.
            delete slot;
            slot = nullptr;
            return CError::add(error, ZEL_HERE, getFullName());
        }
    }
    return nullptr;
}

CFont* CFontObject::getStyleFont(Style style) const
{
    const int32_t i = int32_t(style);
    return i >= 0 && i < kStyleCount ? fonts_[size_t(i)] : nullptr;
}

void CFontObject::setStyleFont(Style style, CFont* font)
{
    const int32_t i = int32_t(style);
    if (i < 0 || i >= kStyleCount) {
        delete font;
        return;
    }
    if (fonts_[size_t(i)] != font)
        delete fonts_[size_t(i)];
    fonts_[size_t(i)] = font;
}

CFont* CFontObject::getFont(Style style) const
{
    CFont* font = getStyleFont(style);
    return font != nullptr ? font : getStyleFont(Style::kRegular);
}

} // namespace zel
