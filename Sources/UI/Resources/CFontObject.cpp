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
            ++generation_;
            if (!pending_.exchange(true, std::memory_order_acq_rel))
                CEditorResources::notePending();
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

CError* CFontObject::loadStyle(Style style, const CString& file) const
{
    CError* error = nullptr;
    CFont* font = decodeFont(file, error);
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
    // shared mutex, the setters waiting for it; the thread that started the
    // decoding ahead decodes a font a worker is decoding beside it, and the
    // first decode to finish gives the object its fonts.
    const std::unique_lock<std::mutex> decoding = CEditorResources::lockForDecoding(decodeMutex_);
    std::array<CString, kStyleCount> files;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(CEditorResources::loadMutex());
        if (!pending_.load(std::memory_order_acquire))
            return;
        files = pendingFiles_;
        generation = generation_;
    }
    std::array<CFont*, kStyleCount> decoded{};
    std::array<CError*, kStyleCount> errors{};
    for (size_t i = 0; i < files.size(); ++i)
        if (!files[i].isEmpty())
            decoded[i] = decodeFont(files[i], errors[i]);
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(CEditorResources::loadMutex());
        first = pending_.load(std::memory_order_acquire) && generation_ == generation;
        if (first) {
            // The fonts before go; the decoded ones take their slots.
            for (size_t i = 0; i < files.size(); ++i)
                if (!files[i].isEmpty())
                    decoded[i] = fonts_[i].exchange(decoded[i], std::memory_order_acq_rel);
            pendingFiles_ = {};
            pending_.store(false, std::memory_order_release);
            CEditorResources::noteLoaded();
        }
    }
    // Another decode of it, or a font given meanwhile, came first: its own
    // decoded fonts go, without a word.
    for (size_t i = 0; i < files.size(); ++i) {
        delete decoded[i];
        if (first && errors[i] != nullptr)
            CError::logAndRelease(CError::add(errors[i], ZEL_HERE, getFullName()));
        else
            CError::release(errors[i]);
    }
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
        ++generation_;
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
