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

// root > p (a=x, b=y, title=Main, fps=30, flag=on, ...) > o (test:node), and
// p's children "meter" (level=5) and "cm" (hover-brightness=0.5).
class References : public ObjectTreeTest {
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        p = add(root, "core:object", "p");
        for (const auto& [k, v] : std::vector<std::pair<const char*, const char*>>{{"a", "x"},
                                                                                   {"b", "y"},
                                                                                   {"title", "Main"},
                                                                                   {"fps", "30"},
                                                                                   {"flag", "on"},
                                                                                   {"which", "a"},
                                                                                   {"cmods-path", "p.cm"}})
            ASSERT_OK(p->setAttribute(k, v));
        // Texts that hold braces themselves, stored without expansion.
        raw(p, "brace", "v{");
        raw(p, "selfref", "{selfref}");
        raw(p, "grow", "{grow}{grow}");
        ASSERT_OK(p->setAttributePtr("op", this));
        o = add(p, "test:node", "o");
        ASSERT_OK(o->setAttribute("own", "mine"));
        meter = add(p, "core:object", "meter");
        ASSERT_OK(meter->setAttribute("level", "5"));
        cm = add(p, "core:object", "cm");
        ASSERT_OK(cm->setAttribute("hover-brightness", "0.5"));
        trace().clear();
    }

    static void raw(CObject* object, const char* name, const char* text)
    {
        object->getAttributes().get(name).setText(text);
    }
    // Sets `name` on `object` and returns what it stores, or the error text.
    static std::string set(CObject* object, const char* name, const char* text)
    {
        if (CError* err = object->setAttribute(name, text))
            return "error: " + takeMessage(err);
        return str(object->getAttrString(name));
    }

    CObject* p = nullptr;
    CObject* o = nullptr;
    CObject* meter = nullptr;
    CObject* cm = nullptr;
};

TEST_F(References, ExpansionRules)
{
    struct Case {
        const char* name; // the attribute being set on o
        const char* text;
        const char* stored;
    };
    const Case cases[] = {
        {"t1", "plain", "plain"},
        {"t2", "{a}{b}", "xy"},   // side by side: right to left
        {"t3", "{a} {", "{a} {"}, // the last "{" is unclosed: nothing expands
        {"t4", "ends{", "ends{"},
        {"t5", "}{a}", "}x"},
        {"t6", "{a}{brace}", "{a}v{"}, // the substituted "{" stops the loop
        {"t7", "{{which}}", "x"},      // nested: inside out
        {"t8", "{none?x}", "x"},
        {"t9", "{none}", ""},
        {"t10", "{none}tail", "tail"},
        {"t11", "{none?b?c}", "b?c"}, // the default runs to the "}"
        {"t12", "{a}?b", "x?b"},      // a "?" after the group is text
        {"flag", "{?false}", "on"},   // the same attribute up the chain
        {"t13", "{?false}", "false"},
        {"t14", "{@a?x}", "x"},   // o only: p's a is not seen
        {"own", "{@?x}", "mine"}, // N on o itself
        {"t15", "{@?x}", "x"},
        {"title", "{/^?Panel}", "Main"}, // N on the parent
        {"t16", "{/^?Panel}", "Panel"},
        {"t17", "{/^ title?Untitled}", "Main"},
        {"t18", "{/^ missing?Untitled}", "Untitled"},
        {"t19", "{/p a}", "x"}, // a path from the root
        {"t20", "{/nowhere a?d}", "d"},
        {"t21", "{@/p a}", "x"},
        {"t22", "{@/p.o a?d}", "d"}, // restricted: p's a is not seen
        {"t23", "{/p.o a?d}", "x"},  // unrestricted: found on p
        {"t24", "{op?d}", ""},       // an opaque value reads as empty, not the default
        {"t25", "<{fps}>", "<30>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(set(o, c.name, c.text), c.stored) << c.name << " = " << c.text;
}

TEST_F(References, SelfReproducingReferencesFailAndKeepTheOldValue)
{
    ASSERT_EQ(set(o, "x", "before"), "before");
    for (const char* text : {"{selfref}", "{grow}"}) {
        const std::string result = set(o, "x", text);
        EXPECT_EQ(result.rfind("error: References in attribute 'x' keep expanding", 0), 0u) << result;
        EXPECT_EQ(o->getAttrString("x"), "before");
    }
}

TEST_F(References, LiveBindingsFollowTheSourceAndPushOn)
{
    EXPECT_EQ(set(o, "a", "{*/^ fps}"), "30");
    CObject* w = add(o, "test:node", "w");
    EXPECT_EQ(set(w, "b", "{*/^ a}"), "30");
    trace().clear();

    ASSERT_OK(p->setAttribute("fps", "60"));
    EXPECT_EQ(o->getAttrString("a"), "60");
    EXPECT_EQ(w->getAttrString("b"), "60");
    EXPECT_EQ(trace(), (Trace{"set:a=60", "set:b=60"})); // each watcher's handler ran
    // Storing the bound attribute itself leaves the binding in place.
    ASSERT_OK(o->setAttribute("a", "own"));
    ASSERT_OK(p->setAttribute("fps", "61"));
    EXPECT_EQ(o->getAttrString("a"), "61");
}

TEST_F(References, LiveBindingForms)
{
    // One word: nothing bound.
    EXPECT_EQ(set(o, "one", "{*/^}"), "");
    EXPECT_TRUE(p->getWatchers().isEmpty());
    // Itself, or nothing there: nothing bound.
    EXPECT_EQ(set(o, "self", "{*/p.o own}"), "");
    EXPECT_EQ(set(o, "gone", "{*/p.nothing level}"), "");
    EXPECT_TRUE(o->getWatched().isEmpty());

    // A base child name, found from o upwards.
    EXPECT_EQ(set(o, "lvl", "{*meter level}"), "5");
    // The path comes from an inner group first.
    EXPECT_EQ(set(o, "hb", "{*/{cmods-path} hover-brightness}"), "0.5");
    // Not there yet: empty now, delivered at its first store.
    EXPECT_EQ(set(o, "late", "{*meter later}"), "");
    // Two destinations for the same source attribute: the last one wins.
    EXPECT_EQ(set(o, "first", "{*meter peak}"), "");
    EXPECT_EQ(set(o, "second", "{*meter peak}"), "");

    ASSERT_OK(meter->setAttribute("level", "7"));
    ASSERT_OK(meter->setAttribute("later", "now"));
    ASSERT_OK(meter->setAttribute("peak", "9"));
    ASSERT_OK(cm->setAttributeDouble("hover-brightness", 0.25));
    EXPECT_EQ(o->getAttrString("lvl"), "7");
    EXPECT_EQ(o->getAttrString("late"), "now");
    EXPECT_EQ(o->getAttrString("first"), "");
    EXPECT_EQ(o->getAttrString("second"), "9");
    EXPECT_EQ(o->getAttrString("hb"), "0.2500");
}

TEST_F(References, DestroyingEitherEndRemovesTheBinding)
{
    CObject* w = add(p, "test:node", "w");
    ASSERT_EQ(set(w, "a", "{*meter level}"), "5");
    ASSERT_EQ(set(o, "a", "{*meter level}"), "5");
    CObject::destroy(w);
    EXPECT_EQ(meter->getWatchers().count(), 1u);
    trace().clear();
    ASSERT_OK(meter->setAttribute("level", "6")); // w is gone: only o
    EXPECT_EQ(trace(), (Trace{"set:a=6"}));

    CObject::destroy(meter);
    EXPECT_TRUE(o->getWatched().isEmpty());
}

TEST_F(References, CyclesAndRunawayChainsFailInsteadOfLooping)
{
    CObject* a = add(p, "core:object", "ca");
    CObject* b = add(p, "core:object", "cb");
    ASSERT_EQ(set(b, "y", "{*/p.ca x}"), "");
    // Binding a.x to b.y closes the loop: the first store already comes back.
    EXPECT_EQ(set(a, "x", "{*/p.cb y}"),
              "error: Live bindings form a cycle: attribute 'x' is pushed again by its own push.");
    EXPECT_EQ(set(b, "y", "1"), "error: Live bindings form a cycle: attribute 'y' is pushed again by its own push.");

    // A chain longer than the push depth.
    CObject* prev = add(p, "core:object", "c0");
    CObject* first = prev;
    for (int i = 1; i <= 300; ++i) {
        CObject* next = add(p, "core:object", std::string("c").append(std::to_string(i)).c_str());
        ASSERT_EQ(set(next, "v", ("{*/" + str(prev->getFullName()) + " v}").c_str()), "");
        prev = next;
    }
    EXPECT_EQ(set(first, "v", "go"), "error: Live bindings of attribute 'v' are nested more than 256 levels deep.");
}

TEST_F(References, PushErrorsReachTheSourcesSetterAndStopLaterWatchers)
{
    ASSERT_EQ(set(o, "fail", "{*meter level}"), "error: Value 5 refused.");
    CError* err = meter->setAttribute("level", "8");
    const auto lines = errorLines(err);
    CError::release(err);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Value 8 refused.");
    EXPECT_EQ(lines.back().rfind("Core/CObject( ", 0), 0u);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("Core/CObjectReferences( ", 0) == 0; }),
              lines.end());
}

TEST_F(References, SchemesCopyAndKeepAttributesInStep)
{
    CObject* scheme = add(p, "core:object", "sch");
    ASSERT_OK(scheme->setAttribute("a", "1"));
    ASSERT_OK(scheme->setAttribute("b", "2"));
    ASSERT_OK(scheme->setAttribute("c", "3"));

    // Everything (but the full name), then every later store.
    CObject* all = add(p, "test:node", "all");
    ASSERT_OK(all->processSchemeAttribute("sch", true));
    EXPECT_EQ(all->getAttrString("b"), "2");
    EXPECT_EQ(all->getFullName(), "p.all");
    trace().clear();
    ASSERT_OK(scheme->setAttribute("c", "4"));
    EXPECT_EQ(trace(), (Trace{"set:c=4"}));

    // A chosen set, renamed where asked.
    CObject* some = add(p, "core:object", "some");
    ASSERT_OK(some->processSchemeAttribute("  /p.sch a  b=bee missing ", true));
    EXPECT_EQ(some->getAttrString("a"), "1");
    EXPECT_EQ(some->getAttrString("bee"), "2");
    EXPECT_FALSE(some->hasAttr("c"));
    ASSERT_OK(scheme->setAttribute("b", "5"));
    ASSERT_OK(scheme->setAttribute("c", "6"));
    ASSERT_OK(scheme->setAttribute("missing", "7"));
    EXPECT_EQ(some->getAttrString("bee"), "5");
    EXPECT_FALSE(some->hasAttr("c"));
    EXPECT_EQ(some->getAttrString("missing"), "7");

    // No words or no scheme object: nothing.
    EXPECT_OK(some->processSchemeAttribute("  ", true));
    EXPECT_OK(some->processSchemeAttribute("nothing", true));
}

TEST_F(References, SchemeErrorsLeaveNoDanglingBinding)
{
    CObject* scheme = add(p, "core:object", "sch");
    EXPECT_ERROR(scheme->processSchemeAttribute("/p.sch", true), "Circular scheme '/p.sch' reference.");

    CObject::setSharedObject(nullptr); // objects completed now are read-only
    CObject* frozen = add(p, "core:object", "frozen");
    CObject::setSharedObject(shared);
    EXPECT_ERROR(o->processSchemeAttribute("frozen", true), "Attaching to read-only scheme 'frozen' is an error.");
    EXPECT_TRUE(frozen->getWatchers().isEmpty());

    // A copy that fails still leaves both sides registered, so that
    // destroying the watcher unregisters it.
    ASSERT_OK(scheme->setAttribute("fail", "no"));
    EXPECT_ERROR(o->processSchemeAttribute("sch fail", true), "Value no refused.");
    CObject::destroy(o);
    EXPECT_TRUE(scheme->getWatchers().isEmpty());
    EXPECT_OK(scheme->setAttribute("fail", "again"));
}

} // namespace
