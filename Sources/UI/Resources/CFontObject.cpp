#include "UI/Resources/CFontObject.h"

#include "Graphics/CFont.h"
#include "UI/Resources/CEditorResources.h"

namespace zel {

namespace {

// The style names in slot order (sorted).
constexpr const char* kStyleNames[CFontObject::kStyleCount] = {"bold", "bold-italic", "italic", "regular",
                                                               "superscript"};

} // namespace

CFontObject::~CFontObject()
{
    if (pending_.load(std::memory_order_acquire))
        CEditorResources::noteLoaded(); // never needed
    for (int32_t i = kStyleCount - 1; i >= 0; --i)
        delete fonts_[size_t(i)].exchange(nullptr, std::memory_order_acq_rel);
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
        const CString file = child->getAttrString(kFileAttr);
        if (CEditorResources::isDeferring()) {
            std::lock_guard<std::mutex> decoding(decodeMutex_);
            std::lock_guard<std::mutex> lock(CEditorResources::loadMutex());
            pendingFiles_[size_t(style)] = file;
            if (!pending_.exchange(true, std::memory_order_acq_rel))
                CEditorResources::notePending();
            continue;
        }
        if (CError* error = loadStyle(style, file))
            return CError::add(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CFontObject::loadStyle(Style style, const CString& file) const
{
    auto* font = new CFont();
    CError* error = font->load(file);
    if (error != nullptr) {
        // Half a font would draw some characters and drop others.
        delete font;
        font = nullptr;
    }
    delete fonts_[size_t(style)].exchange(font, std::memory_order_acq_rel);
    return error;
}

int64_t CFontObject::deferredBytes() const
{
    std::lock_guard<std::mutex> lock(CEditorResources::loadMutex());
    int64_t bytes = 0;
    for (const CString& file : pendingFiles_)
        if (!file.isEmpty())
            bytes += CEditorResources::resourceBytes(file);
    return bytes;
}

void CFontObject::finishLoading() const
{
    // As an image set's: one decode of the object at a time, outside the
    // shared mutex; the setters wait for it.
    const std::unique_lock<std::mutex> decoding = CEditorResources::lockForDecoding(decodeMutex_);
    std::array<CString, kStyleCount> files;
    {
        std::lock_guard<std::mutex> lock(CEditorResources::loadMutex());
        if (!pending_.load(std::memory_order_acquire))
            return;
        files.swap(pendingFiles_);
    }
    for (size_t i = 0; i < files.size(); ++i)
        if (!files[i].isEmpty())
            if (CError* error = loadStyle(Style(i), files[i]))
                CError::logAndRelease(CError::add(error, ZEL_HERE, getFullName()));
    pending_.store(false, std::memory_order_release);
    CEditorResources::noteLoaded();
}

CFont* CFontObject::getStyleFont(Style style) const
{
    const int32_t i = int32_t(style);
    if (i < 0 || i >= kStyleCount)
        return nullptr;
    if (pending_.load(std::memory_order_acquire))
        finishLoading();
    return fonts_[size_t(i)].load(std::memory_order_acquire);
}

void CFontObject::setStyleFont(Style style, CFont* font)
{
    const int32_t i = int32_t(style);
    if (i < 0 || i >= kStyleCount) {
        delete font;
        return;
    }
    // After a decoding on its way.
    std::lock_guard<std::mutex> decoding(decodeMutex_);
    {
        // A font given in code replaces a recorded one that is not decoded yet.
        std::lock_guard<std::mutex> lock(CEditorResources::loadMutex());
        pendingFiles_[size_t(i)] = CString();
    }
    CFont* old = fonts_[size_t(i)].exchange(font, std::memory_order_acq_rel);
    if (old != font)
        delete old;
}

CFont* CFontObject::getFont(Style style) const
{
    CFont* font = getStyleFont(style);
    return font != nullptr ? font : getStyleFont(Style::kRegular);
}

} // namespace zel
