// The module's factory description from the identity object: the class
// identifier text, the factory and class records, and the process-wide
// factory's creation and references.
#include "Audio/VST/VST3PluginEntry.h"
#include "Core/CObject.h"
#include "VST/VstText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zel;

namespace {

constexpr const char* kUuid = "6B1F2C8E-4A57-4D93-8E0B-3C92A71D5F40";
// The bytes stand in the order the text shows them: the leading 6B1F2C8E gives 6b, 1f, 2c, 8e,
// with no byte swap inside the first three groups.
const std::vector<uint8_t> kUuidBytes = {0x6b, 0x1f, 0x2c, 0x8e, 0x4a, 0x57, 0x4d, 0x93,
                                         0x8e, 0x0b, 0x3c, 0x92, 0xa7, 0x1d, 0x5f, 0x40};

// A TUID parameter is only a pointer, so the length of 16 is written out. The cast to uint8_t
// keeps bytes such as 0x8e from comparing as negative chars.
std::vector<uint8_t> bytesOf(const Steinberg::TUID id)
{
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(id), reinterpret_cast<const uint8_t*>(id) + 16);
}

// An identity object like the product's "project".
class ProjectFixture : public ::testing::Test {
protected:
    // Starts each test with a complete, valid identity; a test then overwrites single attributes
    // through set() before the call it checks.
    void SetUp() override
    {
        project = CObject::createPlain();
        project->makeRoot(nullptr);
        set("app-name", "ZDR-330");
        set("app-vendor", "Vendor");
        set("app-vendor-url", "https://vendor.example/");
        set("app-vendor-email", "support@vendor.example");
        set("app-version", "1.4");
        set("plugin-category-vst3", "Fx|EQ");
        set("plugin-uuid", kUuid);
    }
    void TearDown() override { CObject::destroy(project); }
    // What setAttribute returns is released without a look, so an attribute that failed to be set
    // shows only in a later expectation.
    void set(const char* name, const char* text) { CError::release(project->setAttribute(name, text)); }

    CObject* project = nullptr;
};

// Counts its references in the open, so a test can read how many an instance holds when the
// factory hands it over. It must live on the heap, since the last release deletes it.
class CCountedObject : public Steinberg::FUnknown {
public:
    virtual ~CCountedObject() = default;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
    {
        // Every interface id gets this same object, and the caller owns the reference added here.
        addRef();
        *obj = this;
        return Steinberg::kResultOk;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refs; }
    Steinberg::uint32 PLUGIN_API release() override
    {
        // The count is copied first because refs is gone once the object has deleted itself.
        const Steinberg::uint32 left = --refs;
        if (left == 0)
            delete this;
        return left;
    }
    Steinberg::uint32 refs = 1;
};

// The creation callback given to the factory: the new object already carries one reference, which
// belongs to the caller.
Steinberg::FUnknown* createCounted(void*)
{
    return new CCountedObject;
}

} // namespace

TEST(VST3ClassId, ParsesDigitsInTextOrder)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // Accepted texts have at least 36 characters, with hex digits everywhere except places 8, 13,
    // 18 and 23; whatever follows the 36th is ignored. The fourth text has the right length, but
    // its X characters fall on digit places 32 to 35.
    const Case cases[] = {
        {kUuid, true},
        {"6b1f2c8e-4a57-4d93-8e0b-3c92a71d5f40", true},  // lower case
        {"6B1F2C8E_4A57x4D93 8E0B.3C92A71D5F40", true},  // separators are not looked at
        {"6B1F2C8E4A574D938E0B3C92A71D5F40XXXX", false}, // digits shifted onto separator places
        {"6B1F2C8E-4A57-4D93-8E0B-3C92A71D5F4", false},  // 35 characters
        {"6B1F2C8E-4A57-4D93-8E0B-3C92A71D5F4G", false}, // not a digit
        {"6B1F2C8E-4A57-4D93-8E0B-3C92A71D5F40-extra", true},
        {"", false},
    };
    for (const Case& c : cases) {
        Steinberg::TUID id;
        // A known pattern beforehand reveals a rejected text that still wrote some of its bytes.
        std::memset(id, 0x55, sizeof id);
        EXPECT_EQ(vst3::parseClassId(CString(c.text), id), c.valid) << c.text;
        if (c.valid)
            EXPECT_EQ(bytesOf(id), kUuidBytes) << c.text;
        else
            EXPECT_EQ(bytesOf(id), std::vector<uint8_t>(16, 0x55)) << c.text; // untouched
    }
}

TEST_F(ProjectFixture, FactoryAndClassRecordsComeFromTheIdentity)
{
    Steinberg::PFactoryInfo factory;
    vst3::fillFactoryInfo(project, factory);
    EXPECT_STREQ(factory.vendor, "Vendor");
    EXPECT_STREQ(factory.url, "https://vendor.example/");
    EXPECT_STREQ(factory.email, "support@vendor.example");
    EXPECT_EQ(factory.flags, 16);

    Steinberg::PClassInfo2 info;
    ASSERT_TRUE(vst3::fillClassInfo(project, info));
    EXPECT_EQ(bytesOf(info.cid), kUuidBytes);
    EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.name, "ZDR-330");
    EXPECT_EQ(info.classFlags, 0u);
    EXPECT_STREQ(info.subCategories, "Fx|EQ");
    // Empty although the identity names a vendor; the factory record above carries that name.
    EXPECT_STREQ(info.vendor, "");
    EXPECT_STREQ(info.version, "1.4");
    EXPECT_STREQ(info.sdkVersion, "VST 3.6.5");

    // Texts longer than a record's field are cut, with the terminating zero.
    set("app-name", std::string(100, 'n').c_str());
    ASSERT_TRUE(vst3::fillClassInfo(project, info));
    // Of the 100 characters, only as many remain as leave one byte for the zero.
    EXPECT_EQ(std::strlen(info.name), sizeof info.name - 1);

    set("plugin-uuid", "not an identifier");
    EXPECT_FALSE(vst3::fillClassInfo(project, info));
}

// The one test of the process-wide factory (it lives as long as references
// to it do).
TEST_F(ProjectFixture, OneFactoryWhileReferencedAndRetriedAfterAnInvalidIdentifier)
{
    set("plugin-uuid", "6B1F2C8E-4A57-4D93-8E0B-3C92A71D5F4");
    // A failed call must leave no factory behind, or the valid identifier set below would not take
    // effect.
    EXPECT_EQ(vst3::getPluginFactory(project, &createCounted), nullptr);
    EXPECT_EQ(vst3::getPluginFactory(nullptr, &createCounted), nullptr);

    set("plugin-uuid", "6b1f2c8e-4a57-4d93-8e0b-3c92a71d5f40");
    Steinberg::IPluginFactory* first = vst3::getPluginFactory(project, &createCounted);
    ASSERT_NE(first, nullptr);
    Steinberg::IPluginFactory* second = vst3::getPluginFactory(project, &createCounted);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->countClasses(), 1);

    Steinberg::PClassInfo info;
    ASSERT_EQ(first->getClassInfo(0, &info), Steinberg::kResultOk);
    EXPECT_EQ(bytesOf(info.cid), kUuidBytes);
    void* obj = nullptr;
    ASSERT_EQ(first->createInstance(info.cid, Steinberg::FUnknown::iid, &obj), Steinberg::kResultOk);
    // createCounted's reference and the one from queryInterface make 2, so a count of 1 means that
    // the factory gave its own back and the caller holds the only one.
    EXPECT_EQ(static_cast<CCountedObject*>(obj)->refs, 1u);
    static_cast<CCountedObject*>(obj)->release();

    // The second call added a reference: two releases end the factory, and
    // the next call makes a new one.
    EXPECT_EQ(second->release(), 1u);
    EXPECT_EQ(first->release(), 0u);
    Steinberg::IPluginFactory* third = vst3::getPluginFactory(project, &createCounted);
    ASSERT_NE(third, nullptr);
    // Ends the last factory here, so none is left when TearDown destroys the identity object.
    EXPECT_EQ(third->release(), 0u);
}
