#include "Core/CAttrDoubler.h"
#include "TestObjects.h"
#include "support/LogCapture.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using Trace = std::vector<std::string>;

const CCreatorRecord kDoublerClass[] = {
    {"core:attr-doubler", &CAttrDoubler::create, &CAttrDoubler::bindClass},
    {"", nullptr, nullptr},
};

// root > p (is-active=true) > t1, t2 (test:node); doublers are made below p
// the way the loader makes them: attributes pending until init.
class Doubler : public ObjectTreeTest {
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        registerMissingClasses(kDoublerClass);
        p = add(root, "core:object", "p");
        ASSERT_OK(p->setAttribute("is-active", "true"));
        t1 = add(p, "test:node", "t1");
        t2 = add(p, "test:node", "t2");
        trace().clear();
    }

    // Creates a doubler from (name, text) attribute pairs; returns the
    // creation's error text ("" on success).
    std::string make(std::initializer_list<std::pair<const char*, const char*>> attrs)
    {
        CAttrMap pending;
        for (const auto& [k, v] : attrs)
            pending.get(k).setText(v);
        CObject* child = nullptr;
        const std::string text = takeMessage(createInitialised(p, &child, "core:attr-doubler", "dbl", &pending));
        doubler = static_cast<CAttrDoubler*>(child);
        return text;
    }

    CObject* p = nullptr;
    CObject* t1 = nullptr;
    CObject* t2 = nullptr;
    CAttrDoubler* doubler = nullptr;
};

TEST_F(Doubler, ForwardsTheBoundValueToEveryTargetAtPostInitAndAfterwards)
{
    ASSERT_EQ(make({{"value", "{*/^ is-active}"}, {"target", " ^.t1  ^.t2 "}, {"attr", "a"}}), "");
    ASSERT_EQ(doubler->getTargets().count(), 2);
    EXPECT_EQ(trace(), (Trace{"set:a=true", "set:a=true"})); // the deferred handler, after init

    trace().clear();
    ASSERT_OK(p->setAttributeDouble("is-active", 0.5));
    EXPECT_EQ(trace(), (Trace{"set:a=0.5000", "set:a=0.5000"}));
    EXPECT_EQ(t2->findAttr("a")->getKind(), CAttrValue::kText); // forwarded as text

    // "attr" is followed when it is stored again as text.
    ASSERT_OK(doubler->setAttribute("attr", "b"));
    trace().clear();
    ASSERT_OK(doubler->setAttribute("value", "x"));
    EXPECT_EQ(trace(), (Trace{"set:b=x", "set:b=x"}));
}

TEST_F(Doubler, InitErrors)
{
    EXPECT_EQ(make({{"value", "1"}}), "No target objects specified.");
    EXPECT_EQ(make({{"target", "   "}}), "No target objects specified.");
    EXPECT_EQ(make({{"target", "^.t1 ^.nowhere ^.t2"}}), "Target object '^.nowhere' not found.");
    EXPECT_EQ(doubler->getTargets().count(), 1); // those found before it stay
}

TEST_F(Doubler, WithoutAttrNothingIsSet)
{
    ASSERT_EQ(make({{"value", "1"}, {"target", "^.t1"}}), "");
    ASSERT_OK(doubler->setAttribute("value", "2"));
    EXPECT_TRUE(trace().empty());
    EXPECT_EQ(t1->getAttributes().count(), 1u); // only its full name
}

TEST_F(Doubler, AFailingTargetStopsTheForwardAndTheErrorReachesTheSource)
{
    ASSERT_EQ(make({{"value", "{*/^ is-active}"}, {"target", "^.t1 ^.t2"}, {"attr", "fail"}}), "Value true refused.");
    CObject::destroy(doubler); // its creation failed; the loader drops it
    ASSERT_EQ(make({{"target", "^.t1 ^.t2"}, {"attr", "fail"}}), "");
    ASSERT_OK(doubler->setAttribute("value", "{*/^ is-active}", false)); // bound, not yet forwarded
    CError* err = p->setAttribute("is-active", "no");
    const auto lines = errorLines(err);
    CError::release(err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Value no refused.");
    // onValue and the binding in the header each add their line.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Core/CAttrDoubler( ", 0) == 0; }),
              2);
    EXPECT_FALSE(t2->hasAttr("fail"));
}

} // namespace
