// Parameter allocations: the slot, the parameter name and the three flags as
// read from the attributes, and the two errors.
#include "support/ParamTestTree.h"
#include "Audio/Params/CAudioParamAllocDef.h"

#include <string>

using namespace zel;
using namespace zel::test;

namespace {

// Makes allocation definitions under the shared "params" node and hands back the creation error,
// so one helper serves both the accepted and the refused cases.
class ParamAlloc : public ParamTestTree {
protected:
    void SetUp() override
    {
        ParamTestTree::SetUp();
        static const CCreatorRecord kClasses[] = {
            {"audio:param-alloc", &CAudioParamAllocDef::create, &CObject::bindClass},
            {"", nullptr, nullptr},
        };
        registerMissingClasses(kClasses);
    }

    CError* allocate(const Attrs& attrs, CAudioParamAllocDef** out = nullptr)
    {
        CObject* made = nullptr;
        // The counter gives every definition its own name, because one test creates several under
        // the same parent.
        const std::string name = "param-alloc" + std::to_string(++count);
        CError* err = create(params, "audio:param-alloc", name.c_str(), attrs, &made);
        // made starts as null and dynamic_cast keeps null, so the caller gets null if no object
        // was made.
        if (out != nullptr)
            *out = dynamic_cast<CAudioParamAllocDef*>(made);
        return err;
    }

    int count = 0;
};

TEST_F(ParamAlloc, ReadsSlotNameAndFlags)
{
    struct Case {
        const char* label;
        Attrs attrs;
        int32_t index;
        bool allGroups, allElements, smooth;
    };
    // The first case leaves the index out and expects slot 0. The last one mixes "true" and "1",
    // which must both read as set.
    const Case cases[] = {
        {"no index", {{"param-name", "gain"}}, 0, false, false, false},
        {"index 6", {{"param-name", "beta"}, {"index", "6"}}, 6, false, false, false},
        {"smooth", {{"param-name", "index"}, {"index", "0"}, {"is-smooth-update", "true"}}, 0, false, false, true},
        {"all groups and elements",
         {{"param-name", "group-solo"}, {"index", "1"}, {"use-all-groups", "true"}, {"use-all-elements", "1"}},
         1,
         true,
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CAudioParamAllocDef* alloc = nullptr;
        ASSERT_OK(allocate(c.attrs, &alloc));
        ASSERT_NE(alloc, nullptr);
        // Reads the expected name from the first attribute, so every case has to list param-name
        // first.
        EXPECT_EQ(alloc->getParamName(), CString(c.attrs[0].second));
        EXPECT_EQ(alloc->getIndex(), c.index);
        EXPECT_EQ(alloc->usesAllGroups(), c.allGroups);
        EXPECT_EQ(alloc->usesAllElements(), c.allElements);
        EXPECT_EQ(alloc->isSmoothUpdate(), c.smooth);
    }
}

// The last call has both errors, no name and index -1, and expects the name error: the name is
// checked first, and the index message quotes it.
TEST_F(ParamAlloc, RefusesANegativeIndexAndAnEmptyName)
{
    EXPECT_ERROR(allocate({{"param-name", "gain"}, {"index", "-1"}}),
                 "Invalid parameter's 'gain' index '-1' specified.");
    EXPECT_ERROR(allocate({{"param-name", ""}, {"index", "3"}}), "Invalid parameter name specified.");
    EXPECT_ERROR(allocate({{"index", "-1"}}), "Invalid parameter name specified.");
}

} // namespace
