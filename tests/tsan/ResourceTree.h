#pragma once
// What the resource program under ThreadSanitizer decodes: image-set and
// font files it writes into a folder of its own, and a round's tree like
// the shared one, whose objects record those files while deferring.

#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Graphics/CFont.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

#include "TreeChecks.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace zel::tsan {

constexpr int kSets = 40;
constexpr int kFonts = 4;
constexpr int kSetFiles = 6;
constexpr int kFontFiles = 3;

// Every set file marks the image at kMarkedImage with kSetMarkBase plus its
// own number; the images after it (kFillersPerFile per file number) only
// make the files different in size, so that the largest-first order differs
// from the tree's.
constexpr int32_t kMarkedImage = 1;
constexpr int32_t kFillersPerFile = 6;
constexpr int32_t kFillerSide = 32;
constexpr double kSetMarkBase = 100.0;
// The file of one set a round, numbered after the others: larger than them
// (decoded first after the fonts, and for longer), smaller than a font.
constexpr int kBigSetFile = kSetFiles;
constexpr int32_t kBigSetFillers = 80;
// A font file's height is kFontHeightBase plus its number; its glyphs make
// the fonts the largest files, decoded first.
constexpr double kFontHeightBase = 10.0;
constexpr int32_t kFontGlyphs = 48;
constexpr int32_t kGlyphSide = 32;

inline const CCreatorRecord kResourceClasses[] = {
    {"core:object", &CObject::createPlain, &CObject::bindClass},
    {CFontObject::kTag, &CFontObject::create, &CFontObject::bindClass},
    {CImageSetObject::kTag, &CImageSetObject::create, &CImageSetObject::bindClass},
    {"", nullptr, nullptr},
};

// One image of a single side x side layer whose advance tells it apart.
inline CImage* markedImage(double mark, int32_t side)
{
    std::vector<uint8_t> pixels(size_t(side) * size_t(side));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 37 % 251);
    auto* layer = new CImageLayer();
    layer->pixels.assign(pixels.data(), uint32_t(pixels.size()));
    CImageLayer::Properties p;
    p.width = p.height = side;
    p.pixels = pixels.data();
    p.advance = mark;
    layer->setProperties(p);
    auto* image = new CImage();
    image->addLayer(layer);
    return image;
}

inline double markOf(const CImage* image)
{
    return image != nullptr && image->layers.count() > 0 ? image->layers[0]->advance : -1.0;
}

inline double setMark(const CImageSet* set)
{
    return set != nullptr ? markOf(set->getImage(kMarkedImage)) : -1.0;
}

inline double fontHeight(const CFont* font)
{
    return font != nullptr ? font->height : -1.0;
}

// A folder of its own under the temporary folder, removed with its files.
class CTempFolder {
public:
    CTempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zel-tsan-resources-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~CTempFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    bool made() const { return !path_.empty(); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string setFile(const CTempFolder& folder, int file)
{
    return folder.file("set" + std::to_string(file) + ".is");
}

inline std::string fontFile(const CTempFolder& folder, int file)
{
    return folder.file("font" + std::to_string(file) + ".fnt");
}

inline bool writeFiles(const CTempFolder& folder)
{
    for (int file = 0; file <= kBigSetFile; ++file) {
        CImageSet set;
        set.setImage(kMarkedImage, markedImage(kSetMarkBase + file, 1));
        const int32_t fillers = file == kBigSetFile ? kBigSetFillers : file * kFillersPerFile;
        for (int32_t i = 0; i < fillers; ++i)
            set.setImage(kMarkedImage + 1 + i, markedImage(0.0, kFillerSide));
        if (!ok(set.save(CString::fromUtf8(setFile(folder, file))), "writing a set file"))
            return false;
    }
    for (int file = 0; file < kFontFiles; ++file) {
        CFont font;
        for (int32_t c = 0; c < kFontGlyphs; ++c)
            font.setImage('A' + c, markedImage(1.0, kGlyphSide));
        font.height = kFontHeightBase + file;
        if (!ok(font.save(CString::fromUtf8(fontFile(folder, file))), "writing a font file"))
            return false;
    }
    return true;
}

// One round's tree: the objects and the file numbers they record.
struct CRoundTree {
    CObject* root = nullptr;
    std::vector<CImageSetObject*> sets;
    std::vector<int> setFiles;
    std::vector<CFontObject*> fonts;
    std::vector<int> regularFiles;
    std::vector<int> boldFiles;

    static int setFileOf(int i, int round) { return (i + round) % kSetFiles; }
    static int regularFileOf(int k, int round) { return (k + round) % kFontFiles; }
    static int boldFileOf(int k, int round) { return (k + round + 1) % kFontFiles; }

    // Made as the module's start-up makes the shared tree (no shared object
    // published yet, so the objects end read-only), then published. The set
    // `bigSet` records the big file.
    bool make(const CTempFolder& folder, int round, int bigSet)
    {
        root = CObject::createPlain();
        root->makeRoot(nullptr);
        for (int k = 0; k < kFonts; ++k) {
            const std::string name = "font" + std::to_string(k);
            CObject* object = add(root, CFontObject::kTag, name.c_str(), {}, false);
            auto* font = dynamic_cast<CFontObject*>(object);
            if (font == nullptr || !ok(font->init(), name.c_str()) || !ok(font->postInit(), name.c_str()))
                return false;
            regularFiles.push_back(regularFileOf(k, round));
            boldFiles.push_back(boldFileOf(k, round));
            const std::string regular = fontFile(folder, regularFiles.back());
            const std::string bold = fontFile(folder, boldFiles.back());
            if (add(font, "core:object", "regular", {{CFontObject::kStyleAttr, "true"}, {"file", regular.c_str()}}) ==
                    nullptr ||
                add(font, "core:object", "bold", {{CFontObject::kStyleAttr, "true"}, {"file", bold.c_str()}}) ==
                    nullptr ||
                !ok(font->initChilds(), name.c_str()))
                return false;
            fonts.push_back(font);
        }
        for (int i = 0; i < kSets; ++i) {
            const std::string name = "set" + std::to_string(i);
            setFiles.push_back(i == bigSet ? kBigSetFile : setFileOf(i, round));
            const std::string file = setFile(folder, setFiles.back());
            auto* set = dynamic_cast<CImageSetObject*>(
                add(root, CImageSetObject::kTag, name.c_str(), {{CImageSetObject::kFileAttr, file.c_str()}}));
            if (set == nullptr)
                return false;
            sets.push_back(set);
        }
        CObject::setSharedObject(root);
        return true;
    }
    void destroy()
    {
        CObject::setSharedObject(nullptr);
        CObject::destroy(root);
    }
};

} // namespace zel::tsan
