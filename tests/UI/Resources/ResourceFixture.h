#pragma once
// Font and image-set objects under the published shared object, loading
// small fonts and sets that the test writes into its home folder with our
// own writers.

#include "Core/TestObjects.h"
#include "Graphics/CFont.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "support/ClassRegistration.h"
#include "support/GlyphImages.h"
#include "support/ToolRun.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {

inline const CCreatorRecord kResourceClasses[] = {
    {CFontObject::kTag, &CFontObject::create, &CFontObject::bindClass},
    {CImageSetObject::kTag, &CImageSetObject::create, &CImageSetObject::bindClass},
};

class ResourceObjectTest : public ObjectTreeTest {
protected:
    using Attrs = std::vector<std::pair<const char*, std::string>>;

    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        registerMissingClasses(kResourceClasses);
    }

    static std::string homePath(const std::string& name) { return std::string(std::getenv("HOME")) + "/" + name; }

    // One image of a single 1 x 1 layer whose advance tells it apart.
    static CImage* markedImage(double mark) { return solidGlyph(1, 1, 0, 0, mark, 200); }
    static double markOf(const CImage* image)
    {
        return image != nullptr && image->layers.count() > 0 ? image->layers[0]->advance : -1.0;
    }

    // A font file of one glyph ("A") whose height tells it apart.
    static std::string writeFont(const std::string& name, double height)
    {
        CFont font;
        font.setImage('A', markedImage(height));
        font.height = height;
        const std::string path = homePath(name);
        EXPECT_OK(font.save(CString::fromUtf8(path)));
        return path;
    }

    // A set file: images at the given numbers, marked with their numbers,
    // and the given ranges (name, first).
    static std::string writeSet(const std::string& name, const std::vector<int32_t>& numbers,
                                const std::vector<std::pair<const char*, int32_t>>& ranges)
    {
        CImageSet set;
        for (int32_t n : numbers)
            set.setImage(n, markedImage(n));
        for (const auto& [range, first] : ranges)
            set.setRange(CString(range), first, first);
        const std::string path = homePath(name);
        EXPECT_OK(set.save(CString::fromUtf8(path)));
        return path;
    }

    // The first half of a file that reads well whole: a load of it fails.
    static std::string writeTruncated(const std::string& name, const std::string& wholePath)
    {
        const std::string bytes = readFileText(wholePath);
        const std::string path = homePath(name);
        std::ofstream(path, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        return path;
    }

    static CAttrMap attrMap(const Attrs& attrs)
    {
        CAttrMap map;
        for (const auto& [name, value] : attrs)
            map.get(CString(name)).setText(CString::fromUtf8(value));
        return map;
    }

    // A font object "shared::<name>" with one child per entry (name and
    // attributes), run through its stages as the tree loader runs them;
    // the error of its initChilds is returned.
    CError* makeFont(const char* name, const std::vector<std::pair<const char*, Attrs>>& children, CFontObject*& font)
    {
        CObject* object = nullptr;
        if (CError* error = shared->addChild(&object, CString(CFontObject::kTag), CString(name), false))
            return error;
        font = dynamic_cast<CFontObject*>(object);
        EXPECT_NE(font, nullptr);
        EXPECT_OK(object->init());
        EXPECT_OK(object->postInit());
        for (const auto& [childName, attrs] : children) {
            CAttrMap map = attrMap(attrs);
            add(object, "core:object", childName, &map);
        }
        return object->initChilds();
    }

    // An image-set object "shared::<name>" with the given attributes.
    CImageSetObject* makeSet(const char* name, const Attrs& attrs)
    {
        CAttrMap map = attrMap(attrs);
        return dynamic_cast<CImageSetObject*>(add(shared, CImageSetObject::kTag, name, &map));
    }
};

// Whether a location line of the record has the object's full name as its
// detail.
inline bool recordNames(const CError* error, const std::string& fullName)
{
    const std::string tail = " // " + fullName;
    for (const std::string& line : errorLines(error))
        if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), std::string::npos, tail) == 0)
            return true;
    return false;
}

} // namespace zel::test
