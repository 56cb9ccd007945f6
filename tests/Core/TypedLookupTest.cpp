// findObjectChecked and findObjectByAttr: typed lookups whose failures come
// back as errors naming the path as written, its absolute form and the asking
// object.

#include "TestObjects.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// root
//   plugin            (test:node; its attribute "ref" is seen by no child)
//     env             (test:derived)
//     viewer          (test:node)
class TypedLookup : public ObjectTreeTest {
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        plugin = add(root, "test:node", "plugin");
        env = static_cast<CTestDerived*>(add(plugin, "test:derived", "env"));
        viewer = add(plugin, "test:node", "viewer");
        CError::release(plugin->setAttribute("ref", "plugin.env"));
    }

    // The message line, and the location line's source and detail.
    static void expectError(CError* err, const std::string& message, const std::string& owner)
    {
        std::vector<std::string> lines = errorLines(err);
        ASSERT_EQ(lines.size(), 2u) << CError::getText(err).toStdString();
        EXPECT_EQ(lines[0], message);
        EXPECT_EQ(lines[1].rfind("Core/CObject( ", 0), 0u) << lines[1];
        EXPECT_TRUE(lines[1].ends_with(" ) // " + owner)) << lines[1];
        CError::release(err);
    }

    CObject* plugin = nullptr;
    CTestDerived* env = nullptr;
    CObject* viewer = nullptr;
};

TEST_F(TypedLookup, FindObjectCheckedTestsTheClass)
{
    CTestDerived* derived = nullptr;
    EXPECT_OK(viewer->findObjectChecked(derived, "plugin.env"));
    EXPECT_EQ(derived, env);

    // A base class of the object's class qualifies, and CObject takes any.
    CTestNode* node = nullptr;
    EXPECT_OK(viewer->findObjectChecked(node, "^.env"));
    EXPECT_EQ(node, env);
    CObject* any = nullptr;
    EXPECT_OK(viewer->findObjectChecked(any, "plugin"));
    EXPECT_EQ(any, plugin);

    // Another class: an error and a null output.
    derived = env;
    expectError(viewer->findObjectChecked(derived, ".^"),
                "Incompatible type of object '.^' ('plugin') at plugin.viewer.", "plugin.viewer");
    EXPECT_EQ(derived, nullptr);
    EXPECT_TRUE(console.texts.empty()); // lookups return their failures, they never log
}

TEST_F(TypedLookup, FindObjectCheckedNamesTheExpandedPathAndLeavesTheOutputWhenMissing)
{
    struct Case {
        const char* path;
        const char* expanded;
    };
    const Case cases[] = {
        {"nothere", ".nothere"}, // first segment missing under a root
        {"plugin.gone.deeper", "plugin.gone.deeper"},
        {".missing", "plugin.viewer.missing"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CTestDerived* out = env;
        expectError(viewer->findObjectChecked(out, c.path),
                    std::string("Unable to find object '") + c.path + "' ('" + c.expanded + "') at plugin.viewer.",
                    "plugin.viewer");
        EXPECT_EQ(out, env);
    }
}

TEST_F(TypedLookup, FindObjectByAttrReadsOnlyTheObjectsOwnAttribute)
{
    CError::release(viewer->setAttribute("palette", "plugin.env"));
    CTestDerived* out = nullptr;
    EXPECT_OK(viewer->findObjectByAttr(out, "palette", true));
    EXPECT_EQ(out, env);

    // "ref" is set on the parent only: absent here. Optional: no error and a
    // null output; required: the empty-attribute error.
    out = env;
    EXPECT_OK(viewer->findObjectByAttr(out, "ref", false));
    EXPECT_EQ(out, nullptr);
    out = env;
    expectError(viewer->findObjectByAttr(out, "ref", true),
                "Object name attribute 'ref' cannot be empty at plugin.viewer.", "plugin.viewer");
    EXPECT_EQ(out, nullptr);

    // The parent itself reads it.
    EXPECT_OK(plugin->findObjectByAttr(out, "ref", true));
    EXPECT_EQ(out, env);
    EXPECT_TRUE(console.texts.empty());
}

TEST_F(TypedLookup, FindObjectByAttrFailures)
{
    // A name that finds nothing is an error whatever `required` says, and
    // the output keeps its value.
    CError::release(viewer->setAttribute("palette", "nothere"));
    for (bool required : {false, true}) {
        CTestDerived* out = env;
        expectError(viewer->findObjectByAttr(out, "palette", required),
                    "Name attribute 'palette' refers to a non-existent object 'nothere' ('.nothere') at "
                    "plugin.viewer.",
                    "plugin.viewer");
        EXPECT_EQ(out, env);
    }

    CError::release(viewer->setAttribute("palette", "^"));
    CTestDerived* out = env;
    expectError(viewer->findObjectByAttr(out, "palette", false),
                "Name attribute 'palette' refers to object '^' ('plugin') of incompatible type at plugin.viewer.",
                "plugin.viewer");
    EXPECT_EQ(out, nullptr);
    CObject* any = nullptr;
    EXPECT_OK(viewer->findObjectByAttr(any, "palette", false));
    EXPECT_EQ(any, plugin);
}

} // namespace
