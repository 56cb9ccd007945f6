// The image-set object: its "file" setter (empty names, failed loads,
// read-only objects) and image lookups by object path and range name.

#include "UI/Resources/ResourceFixture.h"

using namespace zel;
using namespace zel::test;

namespace {

class ImageSetObject : public ResourceObjectTest {
protected:
    void SetUp() override
    {
        ResourceObjectTest::SetUp();
        // images 0 to 3 with a hole at 2; "past" starts beyond the last image
        first = writeSet("first.is", {0, 1, 3}, {{"A", 1}, {"hole", 2}, {"last", 3}, {"past", 4}});
        second = writeSet("second.is", {5}, {{"A", 5}});
        noZero = writeSet("nozero.is", {1}, {{"A", 1}});
    }

    static CError* setFile(CImageSetObject* object, const std::string& file)
    {
        CAttrValue value;
        value.setText(CString::fromUtf8(file));
        return object->attrFile(value);
    }

    std::string first;
    std::string second;
    std::string noZero;
};

TEST_F(ImageSetObject, FileLoadsTheSetAndAnEmptyNameKeepsIt)
{
    CImageSetObject* object = makeSet("s", {{"file", first}});
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->getImageSet(), nullptr);
    EXPECT_EQ(object->getImageSet()->getImageCount(), 4);

    CImageSet* loaded = object->getImageSet();
    EXPECT_OK(setFile(object, ""));
    EXPECT_EQ(object->getImageSet(), loaded);

    EXPECT_OK(object->setAttribute("file", CString::fromUtf8(second)));
    ASSERT_NE(object->getImageSet(), nullptr);
    EXPECT_EQ(markOf(object->getImageSet()->getImage(5)), 5.0);
}

TEST_F(ImageSetObject, AFailedLoadKeepsThePreviousSetAndNamesTheObject)
{
    CImageSetObject* object = makeSet("s", {{"file", first}});
    ASSERT_NE(object, nullptr);
    CImageSet* loaded = object->getImageSet();
    for (const std::string& bad : {writeTruncated("broken.is", second), homePath("missing.is")}) {
        SCOPED_TRACE(bad);
        CError* error = setFile(object, bad);
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(recordNames(error, object->getFullName().toStdString())) << errorText(error);
        CError::release(error);
        EXPECT_EQ(object->getImageSet(), loaded);
    }
    // through the attribute, the binding passes the same error on
    EXPECT_ANY_ERROR(object->setAttribute("file", CString::fromUtf8(homePath("missing.is"))));
    EXPECT_EQ(object->getImageSet(), loaded);
}

TEST_F(ImageSetObject, AReadOnlyObjectIgnoresTheSetter)
{
    CObject::setSharedObject(nullptr); // objects initialised now are read-only
    CImageSetObject* object = makeSet("s", {});
    CObject::setSharedObject(shared);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->isReadOnly());
    EXPECT_OK(setFile(object, first));
    EXPECT_EQ(object->getImageSet(), nullptr);
}

TEST_F(ImageSetObject, FindImageByPathAndRange)
{
    ASSERT_NE(makeSet("s", {{"file", first}}), nullptr);
    ASSERT_NE(makeSet("z", {{"file", noZero}}), nullptr);
    ASSERT_NE(makeSet("empty", {}), nullptr);
    add(shared, "core:object", "plain");
    // a set that failed to load has no set, like one that never loaded
    CImageSetObject* failed = makeSet("failed", {});
    ASSERT_NE(failed, nullptr);
    EXPECT_ANY_ERROR(setFile(failed, writeTruncated("broken.is", first)));

    const struct {
        const char* path;
        const char* name;
        bool fallback;
        double mark; // the image's mark, or -1 for null
    } cases[] = {
        {"s", "A", false, 1.0},       {"s", "last", false, 3.0},
        {"s", "", false, 0.0},                                    // no empty-named range: number 0
        {"s", "hole", false, -1.0},                               // an empty entry
        {"s", "hole", true, 0.0},                                 // ... falls back to image 0
        {"s", "past", false, -1.0},                               // past the last image
        {"s", "past", true, 0.0},     {"s", "none", false, 0.0},  // an unknown range reads as number 0
        {"z", "past", true, -1.0},                                // image 0 of that set is itself empty
        {"missing", "A", true, -1.0}, {"plain", "A", true, -1.0}, // not an image-set object
        {"empty", "A", true, -1.0},                               // no set
        {"failed", "A", true, -1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.name + (c.fallback ? " fallback" : ""));
        EXPECT_EQ(markOf(CImageSetObject::findImage(CString(c.path), CString(c.name), c.fallback)), c.mark);
    }
}

TEST_F(ImageSetObject, FindImageFindsNothingWithoutASharedObject)
{
    ASSERT_NE(makeSet("s", {{"file", first}}), nullptr);
    CObject::setSharedObject(nullptr);
    EXPECT_EQ(CImageSetObject::findImage(CString("s"), CString("A"), true), nullptr);
    CObject::setSharedObject(shared);
    EXPECT_NE(CImageSetObject::findImage(CString("s"), CString("A"), true), nullptr);
}

} // namespace
