// Loading compiled product data into object trees, run-time templates and
// their instantiation with createChild.

#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "Core/CStringTable.h"
#include "Core/CTemplateRecord.h"

#include "CompiledTrees.h"
#include "StreamFixtures.h"
#include "TestObjects.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

std::string attr(CObject* o, const char* name)
{
    return o->hasAttr(name) ? str(o->getAttrString(name)) : std::string("(absent)");
}

std::vector<std::string> childNames(const CObject* o)
{
    std::vector<std::string> names;
    for (CObject* c : o->getChildren())
        names.push_back(str(c->getName()));
    return names;
}

class ObjectData : public ObjectTreeTest {
protected:
    // Loads the bytes; the error, if any, as its lines.
    std::vector<std::string> load(CObject* target, const Bytes& bytes, bool inPlace = true, bool runInit = true)
    {
        CError* err = CObject::loadCompiledData(target, "Test.xml", bytes.data(), bytes.size(), inPlace, runInit);
        std::vector<std::string> out = err ? errorLines(err) : std::vector<std::string>();
        CError::release(err);
        return out;
    }

    // A child attached to the root, none of its stages run.
    CObject* attach(const char* tag, const char* name)
    {
        CObject* o = nullptr;
        CError::release(root->addChild(&o, tag, name, false));
        return o;
    }

    std::vector<std::string> traceFor(const std::string& suffix) const
    {
        std::vector<std::string> out;
        for (const std::string& t : trace())
            if (t.size() >= suffix.size() && t.compare(t.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(t);
        return out;
    }
};

TEST_F(ObjectData, RootAttributesGoOntoTheTargetAndChildrenRunEveryStage)
{
    const Bytes bytes =
        compile(object({{"mode", "a"}, {"off", "false"}},
                       {child("test:node", "n", object({{"a", "x"}}, {child("core:object", "", object({}))})),
                        child("core:object", "n", object({}))}));
    CObject* target = attach("test:node", "target");
    ASSERT_EQ(load(target, bytes, true, false), std::vector<std::string>());

    EXPECT_EQ(target->getChildCount(), 2); // the target itself is not re-created
    EXPECT_EQ(attr(target, "mode"), "a");
    EXPECT_EQ(attr(target, "off"), "(absent)");
    // run-init clear: none of the target's own stages ran
    EXPECT_EQ(traceFor(":target"), std::vector<std::string>{});
    EXPECT_EQ(target->getStage(), 0u);

    CObject* n = target->getChild(0);
    EXPECT_EQ(n->getFullName(), "target.n");
    EXPECT_EQ(n->getTag(), "test:node");
    EXPECT_EQ(traceFor(":n"), (std::vector<std::string>{"init:n", "postInit:n", "initChilds:n"}));
    EXPECT_NE(std::find(trace().begin(), trace().end(), "set:a=x"), trace().end());
    EXPECT_EQ(n->getStage(), 4u);
    EXPECT_EQ(n->getChild(0)->getStage(), 4u);
    EXPECT_EQ(target->getChild(1)->getName(), "n#1");

    trace().clear();
    CObject* second = attach("test:node", "second");
    ASSERT_EQ(load(second, bytes, true, true), std::vector<std::string>());
    EXPECT_EQ(traceFor(":second"), (std::vector<std::string>{"init:second", "postInit:second", "initChilds:second"}));
    EXPECT_EQ(second->getStage(), 4u);
}

TEST_F(ObjectData, EmptyAndFalseValuesAreNotApplied)
{
    const struct {
        const char* value;
        bool applied;
    } cases[] = {{"", false}, {"false", false}, {"False", true}, {"0", true}, {"FALSE", true}, {"no", true}};
    for (const auto& c : cases) {
        trace().clear();
        CObject* target = attach("core:object", "t");
        ASSERT_EQ(load(target, compile(object({}, {child("test:node", "n", object({{"b", c.value}}))}))),
                  std::vector<std::string>());
        CObject* n = target->getChild(0);
        EXPECT_EQ(n->hasAttr("b"), c.applied) << c.value;
        EXPECT_EQ(std::count(trace().begin(), trace().end(), std::string("set:b=") + c.value), c.applied ? 1 : 0)
            << c.value;
        CObject::destroy(target);
    }
}

TEST_F(ObjectData, TimingLineGoesToTheDebugLog)
{
    const Bytes bytes = compile(object({}));
    ASSERT_EQ(load(root, bytes), std::vector<std::string>());
    CObject* target = attach("core:object", "named");
    ASSERT_EQ(load(target, bytes), std::vector<std::string>());

    std::vector<std::string> timing;
    for (const std::string& l : console.texts)
        if (l.rfind("loadXMLData", 0) == 0)
            timing.push_back(l);
    ASSERT_EQ(timing.size(), 2u);
    const auto matches = [](const std::string& line, const std::string& suffix) {
        double a = -1;
        double b = -1;
        char tail[64] = "";
        const int n =
            std::sscanf(line.c_str(), "loadXMLData \"Test.xml\" init time: %lf s @ %lf s%63[^\n]", &a, &b, tail);
        return n >= 2 && a >= 0 && b >= 0 && std::string(n == 3 ? tail : "") == suffix;
    };
    EXPECT_TRUE(matches(timing[0], "")) << timing[0]; // a root has no full name
    EXPECT_TRUE(matches(timing[1], " // named")) << timing[1];
}

TEST_F(ObjectData, FailuresReturnLocationsAndDropOnlyTheFailingChild)
{
    const Bytes bytes =
        compile(object({},
                       {child("test:node", "good", object({})), child("test:node", "bad", object({{"fail", "v"}})),
                        child("test:node", "never", object({}))}));
    CObject* target = attach("core:object", "t");
    const std::vector<std::string> err = load(target, bytes);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err[0], "Value v refused.");
    // every layer of the loader names the object it worked on
    EXPECT_TRUE(std::any_of(err.begin(), err.end(), [](const std::string& l) {
        return l.rfind("Core/CObjectData(", 0) == 0 && l.find("// t.bad") != std::string::npos;
    }));
    EXPECT_TRUE(std::any_of(err.begin(), err.end(), [](const std::string& l) {
        return l.rfind("Core/CObjectData(", 0) == 0 && l.find("// t") != std::string::npos;
    }));
    ASSERT_EQ(target->getChildCount(), 1);
    EXPECT_EQ(target->getChild(0)->getName(), "good");
}

TEST_F(ObjectData, MalformedDataIsRefusedWithoutReadingPastIt)
{
    const Bytes whole =
        compile(object({{"a", "1"}},
                       {child("core:object", "x", object({{"n", "1"}})),
                        templ("t", "core:object", object({{"w", "2"}}, {child("core:object", "c", object({}))}))}));
    ASSERT_EQ(load(attach("core:object", "whole"), whole), std::vector<std::string>());
    for (bool inPlace : {true, false}) {
        for (size_t n = 0; n < whole.size(); ++n) {
            // a block of exactly the cut length, so that ASan sees any read past it
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
            CObject* target = attach("core:object", "cut");
            const std::vector<std::string> err = load(target, cut, inPlace);
            ASSERT_FALSE(err.empty()) << n;
            EXPECT_EQ(err[0].rfind("Malformed", 0), 0u) << n << ": " << err[0];
            CObject::destroy(target);
        }
    }

    // an index beyond the string table
    Bytes bad = compile(object({{"a", "1"}}));
    bad[bad.size() - 5] = 0x40; // the value index of the pair
    const std::vector<std::string> err = load(attach("core:object", "bad"), bad);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err[0], "Malformed compiled data (attribute pair cut short or beyond the string table).");
}

// --- templates

class Templates : public ObjectData {
protected:
    // Under the root: the template "t" of class "test:node" with attributes,
    // a plain child and a template of its own; the template "v" of class
    // "core:object"; and an object "ui" to create from.
    Bytes tree()
    {
        return compile(object({},
                              {templ("t", "test:node",
                                     object({{"a", "tmpl"}, {"b", "tmpl"}, {"off", "false"}},
                                            {child("core:object", "part", object({{"x", "1"}})),
                                             templ("inner", "core:object", object({{"y", "2"}}))})),
                               templ("v", "core:object", object({})), child("core:object", "ui", object({}))}));
    }

    CObject* holder(CObject* owner, const char* name) const
    {
        CObject* const* h = owner->getTemplates().lookup(name);
        return h ? *h : nullptr;
    }
};

TEST_F(Templates, LoaderMakesHoldersWithTheirBodies)
{
    for (bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "copied");
        CObject* target = attach("core:object", inPlace ? "built-in" : "file");
        const Bytes bytes = tree();
        ASSERT_EQ(load(target, bytes, inPlace), std::vector<std::string>());

        CObject* t = holder(target, "t");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t, target->getChild(0));
        EXPECT_EQ(t->getTag(), "template");
        EXPECT_EQ(t->getStage(), 4u);
        EXPECT_EQ(t->getChildCount(), 0);
        EXPECT_EQ(t->getAttributes().count(), 1); // "full-name" only
        const CTemplateRecord* record = t->getTemplateData();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->classTag, "test:node");
        EXPECT_EQ(record->inPlace != 0, inPlace);
        EXPECT_EQ(record->stringTable->isPoolBorrowed(), inPlace);
        EXPECT_EQ(record->stringTable->refCount(), 2); // the two holders; the loader let go

        // the body: the B bytes after the length field
        const uint8_t* lengthField = nullptr;
        for (size_t i = 0; i + 4 < bytes.size(); ++i) {
            uint32_t v;
            std::memcpy(&v, bytes.data() + i, 4);
            if (v == record->bodySize && bytes[i - 3] == CCompiledTree::kKindTemplate) {
                lengthField = bytes.data() + i;
                break;
            }
        }
        ASSERT_NE(lengthField, nullptr);
        EXPECT_EQ(Bytes(record->body, record->body + record->bodySize),
                  Bytes(lengthField + 4, lengthField + 4 + record->bodySize));
        if (inPlace)
            EXPECT_EQ(record->body, lengthField + 4);
        else
            EXPECT_EQ(record->body, record->ownBody.data());

        CObject* ui = target->findChild("ui");
        ASSERT_NE(ui, nullptr);
        EXPECT_TRUE(ui->findTemplate("t"));
        EXPECT_TRUE(ui->findTemplate("v"));
        EXPECT_FALSE(ui->findTemplate("inner")); // only inside instances of "t"
    }
}

TEST_F(Templates, CreateChildAppliesAttributesInPrecedenceOrder)
{
    CObject* target = attach("core:object", "ui-root");
    {
        // a tree from a file: its buffer goes before the template is used
        const Bytes bytes = tree();
        ASSERT_EQ(load(target, bytes, false), std::vector<std::string>());
    }
    CObject* ui = target->findChild("ui");
    CAttrMap direct;
    direct.get("a").setText("direct");
    direct.get("c").setText("direct");
    CAttrMap pending;
    pending.get("b").setText("pending");
    trace().clear();

    CTestNode* inst = nullptr;
    ASSERT_OK(ui->createChild(&inst, "t", "popup", true, &pending, &direct));
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->getTag(), "test:node");
    EXPECT_EQ(inst->getTemplateOrigin(), holder(target, "t"));
    EXPECT_EQ(attr(inst, "a"), "tmpl");    // the template beats the direct attributes
    EXPECT_EQ(attr(inst, "b"), "pending"); // pending ones beat the template
    EXPECT_EQ(attr(inst, "c"), "direct");
    EXPECT_EQ(attr(inst, "off"), "(absent)");
    // each deferred setter ran once, with the final value
    EXPECT_EQ(traceFor("=tmpl"), std::vector<std::string>{"set:a=tmpl"});
    EXPECT_EQ(
        std::count_if(trace().begin(), trace().end(), [](const std::string& t) { return t.rfind("set:", 0) == 0; }), 3);
    EXPECT_EQ(inst->getPendingAttributes(), nullptr); // the caller's map is not kept

    EXPECT_EQ(inst->getStage(), CObject::kStageLoaded); // complete with its subtree, as the loader leaves one
    ASSERT_EQ(inst->getChildCount(), 2);
    EXPECT_EQ(inst->getChild(0)->getStage(), 4u);
    EXPECT_EQ(attr(inst->getChild(0), "x"), "1");
    CObject* inner = holder(inst, "inner");
    ASSERT_NE(inner, nullptr); // a template of the body became a holder of the instance
    EXPECT_EQ(inner->getTemplateData()->stringTable, holder(target, "t")->getTemplateData()->stringTable);
    CObject* innerInst = nullptr;
    ASSERT_OK(inst->createChild(&innerInst, "inner", "i", true, nullptr, nullptr));
    EXPECT_EQ(attr(innerInst, "y"), "2");

    // a second instance: named by the rules, independent of the first
    CObject* again = nullptr;
    ASSERT_OK(ui->createChild(&again, "t", "popup", true, nullptr, nullptr));
    EXPECT_EQ(again->getName(), "popup#1");
    CObject::destroy(inst);
    EXPECT_EQ(attr(again->getChild(0), "x"), "1");
    CObject* third = nullptr;
    ASSERT_OK(ui->createChild(&third, "t", "popup", true, nullptr, nullptr));
}

// An element whose tag is no class but a visible template is built from the
// template, with its own attributes over the template's and its own children
// after the template's; an element of a class tag is built by its class, as
// before, even where a template of that name exists.
TEST_F(Templates, TheLoaderBuildsElementsOfATemplateTagFromTheTemplate)
{
    for (bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "copied");
        CObject* target = attach("core:object", inPlace ? "built-in" : "file");
        const Bytes bytes = compile(object(
            {}, {templ("t", "test:node",
                       object({{"a", "tmpl"}, {"b", "tmpl"}, {"c", "tmpl"}, {"live", "{*src v}"}},
                              {child("core:object", "part", object({{"x", "1"}}))})),
                 templ("test:node", "test:node", object({{"a", "class-template"}})),
                 child("core:object", "ui",
                       object({}, {child("core:object", "src", object({{"v", "one"}})),
                                   child("t", "e",
                                         object({{"b", "own"}, {"c", "false"}, {"off", "false"}, {"live", "mine"}},
                                                {child("core:object", "extra", object({}))})),
                                   child("t", "plain", object({})),
                                   child("test:node", "by-class", object({{"b", "own"}}))}))}));
        trace().clear();
        ASSERT_EQ(load(target, bytes, inPlace), std::vector<std::string>());

        CObject* e = target->findObject(".ui.e");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->getTag(), "test:node");
        EXPECT_EQ(e->getTemplateOrigin(), holder(target, "t"));
        EXPECT_EQ(attr(e, "a"), "tmpl");     // the template's
        EXPECT_EQ(attr(e, "b"), "own");      // the element's own win
        EXPECT_EQ(attr(e, "c"), "(absent)"); // "false" drops the template"s value: the class default
        EXPECT_EQ(attr(e, "off"), "(absent)");
        EXPECT_EQ(attr(e, "live"), "mine");
        EXPECT_EQ(childNames(e), (std::vector<std::string>{"part", "extra"}));
        EXPECT_EQ(attr(e->getChild(0), "x"), "1");
        EXPECT_EQ(e->getStage(), CObject::kStageLoaded);
        for (CObject* c : e->getChildren())
            EXPECT_EQ(c->getStage(), CObject::kStageLoaded);
        // each setter ran once, with the final value; none for the dropped one
        EXPECT_EQ(traceFor("set:a=tmpl").size(), 2u); // e's and plain's
        EXPECT_EQ(traceFor("set:b=tmpl").size(), 1u); // plain's only
        EXPECT_EQ(traceFor("set:c=tmpl").size(), 1u);
        EXPECT_EQ(traceFor("=own").size(), 2u); // e's b and by-class's b
        EXPECT_EQ(traceFor("set:c=false"), std::vector<std::string>{});

        // the template's live binding feeds only the element that kept it
        CObject* plain = target->findObject(".ui.plain");
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(attr(plain, "live"), "one");
        ASSERT_OK(target->findObject(".ui.src")->setAttribute(CString("v"), CString("two"), true));
        EXPECT_EQ(attr(plain, "live"), "two");
        EXPECT_EQ(attr(e, "live"), "mine");

        CObject* byClass = target->findObject(".ui.by-class");
        ASSERT_NE(byClass, nullptr);
        EXPECT_EQ(byClass->getTemplateOrigin(), nullptr);
        EXPECT_EQ(attr(byClass, "a"), "(absent)");
        EXPECT_EQ(byClass->getStage(), CObject::kStageLoaded);
    }
}

// Inside a template body the elements of template tags are built from their
// templates when the body is instantiated; a body that holds its own
// template is refused instead of being built forever.
TEST_F(Templates, TemplateBodiesBuildTheirElementsFromTemplates)
{
    CObject* target = attach("core:object", "ui-root");
    const Bytes bytes = compile(object(
        {}, {templ("t", "test:node", object({{"a", "tmpl"}}, {child("core:object", "part", object({}))})),
             templ("outer", "core:object", object({}, {child("t", "inner", object({{"b", "body"}}))})),
             templ("loop", "core:object", object({}, {child("core:object", "wrap", object({}, {child("loop", "again", object({}))}))})),
             child("core:object", "ui", object({}))}));
    ASSERT_EQ(load(target, bytes), std::vector<std::string>());
    CObject* ui = target->findChild("ui");

    CObject* outer = nullptr;
    ASSERT_OK(ui->createChild(&outer, "outer", "o", true, nullptr, nullptr));
    CObject* inner = outer->findChild("inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getTag(), "test:node");
    EXPECT_EQ(attr(inner, "a"), "tmpl");
    EXPECT_EQ(attr(inner, "b"), "body");
    EXPECT_EQ(childNames(inner), std::vector<std::string>{"part"});
    EXPECT_EQ(inner->getStage(), CObject::kStageLoaded);

    // under an object built from "t", a body holding a "t" is no loop (a
    // window opened from a button holds buttons of its own)
    CObject* madeT = nullptr;
    ASSERT_OK(ui->createChild(&madeT, "t", "made-t", true, nullptr, nullptr));
    CObject* nested = nullptr;
    ASSERT_OK(madeT->createChild(&nested, "outer", "o", true, nullptr, nullptr));
    ASSERT_NE(nested->findChild("inner"), nullptr);
    EXPECT_EQ(nested->findChild("inner")->getTemplateOrigin(), madeT->getTemplateOrigin());

    CObject* loop = nullptr;
    CError* err = ui->createChild(&loop, "loop", "l", true, nullptr, nullptr);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(errorLines(err)[0], "Run-time template 'loop' contains itself.");
    CError::release(err);
    ASSERT_NE(loop, nullptr); // the half-built instance stays, without the refused element
    EXPECT_EQ(loop->findObject(".wrap.again"), nullptr);
}

TEST_F(Templates, CreateChildFailures)
{
    CObject* target = attach("core:object", "ui-root");
    ASSERT_EQ(load(target, tree()), std::vector<std::string>());
    CObject* ui = target->findChild("ui");
    const int32_t before = ui->getChildCount();

    CObject* made = reinterpret_cast<CObject*>(1);
    CError* err = ui->createChild(&made, "test:node", "x", true, nullptr, nullptr);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(errorLines(err)[0], "Run-time template 'test:node' does not exist.");
    EXPECT_NE(errorLines(err)[1].find("// ui-root.ui"), std::string::npos) << errorLines(err)[1];
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(ui->getChildCount(), before);
    CError::release(err);

    // no template needed: the registered class, without template attributes
    CAttrMap direct;
    direct.get("a").setText("direct");
    ASSERT_OK(ui->createChild(&made, "test:node", "x", false, nullptr, &direct));
    EXPECT_NE(dynamic_cast<CTestNode*>(made), nullptr);
    EXPECT_EQ(made->getTemplateOrigin(), nullptr);
    EXPECT_EQ(attr(made, "a"), "direct");

    // typed: a template of another class is refused and its object destroyed
    CTestDerived* derived = reinterpret_cast<CTestDerived*>(1);
    const int32_t count = ui->getChildCount();
    err = ui->createChild(&derived, "t", "d", true, nullptr, nullptr);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(errorLines(err)[0], "Object of invalid class created (child tag 't', child name 'd').");
    EXPECT_EQ(derived, nullptr);
    EXPECT_EQ(ui->getChildCount(), count);
    EXPECT_EQ(ui->findObject("d"), nullptr);
    CError::release(err);
    CTestNode* base = nullptr;
    ASSERT_OK(ui->createChild(&base, "test:derived", "e", false, nullptr, nullptr));
    EXPECT_NE(base, nullptr);

    // destroying the holder's parent takes the template away
    CObject* other = attach("core:object", "other");
    CObject::destroy(target);
    EXPECT_FALSE(other->findTemplate("t"));
    err = other->createChild(&made, "t", "y", true, nullptr, nullptr);
    ASSERT_NE(err, nullptr);
    CError::release(err);
}

TEST_F(Templates, SharedTemplatesServeEveryTree)
{
    const Bytes bytes = tree();
    ASSERT_EQ(load(shared, bytes), std::vector<std::string>());
    CObject* instanceRoot = CObject::createPlain();
    instanceRoot->makeRoot(new CNotifyServer());
    EXPECT_TRUE(instanceRoot->findTemplate("t"));
    CObject* plugin = nullptr;
    ASSERT_OK(instanceRoot->createChild(&plugin, "v", "plugin", true, nullptr, nullptr));
    EXPECT_EQ(plugin->getFullName(), "plugin");

    // a nearer template of the same name wins
    const Bytes nearer = compile(object({}, {templ("v", "test:node", object({}))}));
    ASSERT_EQ(load(root, nearer), std::vector<std::string>());
    CObject* near = nullptr;
    ASSERT_OK(root->createChild(&near, "v", "near", true, nullptr, nullptr));
    EXPECT_NE(dynamic_cast<CTestNode*>(near), nullptr);
    CObject::destroy(instanceRoot);

    // loading the same tree twice shares no objects, only the bytes
    CObject* again = attach("core:object", "again");
    ASSERT_EQ(load(again, bytes), std::vector<std::string>());
    const CTemplateRecord* first = holder(shared, "t")->getTemplateData();
    const CTemplateRecord* second = holder(again, "t")->getTemplateData();
    EXPECT_NE(first->stringTable, second->stringTable);
    EXPECT_EQ(first->body, second->body);
}

} // namespace

namespace {

// The getters read the object's own attribute, convert once and cache only a
// conversion that succeeded.
TEST_F(ObjectData, GettersConvertOnceAndRetryFailures)
{
    CObject* parent = attach("core:object", "p");
    CObject* o = nullptr;
    ASSERT_OK(createInitialised(parent, &o, "core:object", "o"));
    ASSERT_OK(parent->setAttribute("inherited", "7", true));
    EXPECT_EQ(o->getAttrInt("inherited"), 0); // an ancestor's attribute is not consulted

    ASSERT_OK(o->setAttribute("word", "abc", true));
    CAttrValue* word = o->findAttr("word");
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(o->getAttrInt("word"), 0);
        EXPECT_EQ(o->getAttrDouble("word"), 0.0);
        EXPECT_EQ(word->flags & (CAttrValue::kHasInt | CAttrValue::kHasDouble), 0); // not cached: tried again
    }

    ASSERT_OK(o->setAttribute("num", "2.5", true));
    CAttrValue* num = o->findAttr("num");
    EXPECT_EQ(o->getAttrDouble(CString("num")), 2.5);
    EXPECT_NE(num->flags & CAttrValue::kHasDouble, 0);
    num->dbl = 9.0; // a later call serves the cache
    EXPECT_EQ(o->getAttrDouble("num"), 9.0);
    EXPECT_TRUE(o->getAttrBool("num"));
}

} // namespace

namespace {

TEST(StringTableFromStream, ReadsThePoolAndRefusesWhatIsNotThere)
{
    CCompiledTree tree;
    tree.root.attributes = {{"größe", "a"}};
    const Bytes bytes = compile(tree);
    const std::string all(bytes.begin(), bytes.end());

    {
        BytesInput in(all);
        CStringTable* table = CStringTable::create();
        ASSERT_OK(CObject::readStringTable(table, in));
        EXPECT_EQ(table->count(), 3);
        EXPECT_FALSE(table->isPoolBorrowed());
        EXPECT_EQ(*table->find(1), CString::fromUtf8("größe"));
        EXPECT_EQ(in.pos, bytes.size() - 4 - 9); // before the root's class word and the root
        table->release();
    }

    struct Case {
        const char* what;
        std::string data;
        bool knowsRemaining;
        const char* message;
    };
    std::string huge = all.substr(0, 4) + std::string("\xff\xff\xff\x7f", 4) + all.substr(8);
    const Case cases[] = {
        {"pool cut short", all.substr(0, 20), true, "Record of 23 bytes exceeds the 12 bytes left in the stream."},
        {"pool cut short, size unknown", all.substr(0, 20), false, "End of test data."},
        {"header cut short", all.substr(0, 6), true, "End of test data."},
        {"huge pool, size unknown", huge, false, "String pool of 2147483647 bytes is too large."},
    };
    for (const Case& c : cases) {
        BytesInput in(c.data, c.knowsRemaining);
        CStringTable* table = CStringTable::create();
        EXPECT_ERROR(CObject::readStringTable(table, in), c.message) << c.what;
        table->release();
    }
}

} // namespace

extern const zel::CResourceEntry zelTestTrees[];

namespace {

// loadXMLData: a built-in tree is read where it lies, a file's is copied.
class LoadXMLData : public ObjectData {
protected:
    void SetUp() override
    {
        ObjectData::SetUp();
        CResourceDirectory::registerDirectory(zelTestTrees);
    }

    CObject* loadNamed(const char* target, const std::string& resource, bool runInit = true)
    {
        CObject* t = attach("core:object", target);
        EXPECT_OK(CObject::loadXMLData(t, CString::fromUtf8(resource), runInit));
        return t;
    }
};

TEST_F(LoadXMLData, BuiltInTreesAreReadInPlace)
{
    const CResourceBlob* blob = CResourceDirectory::find("Templates.xml");
    ASSERT_NE(blob, nullptr);
    CObject* first = loadNamed("first", "Templates.xml");
    CObject* second = loadNamed("second", "Templates.xml");

    EXPECT_EQ(attr(first, "mode"), "a");
    EXPECT_EQ(attr(first, "off"), "(absent)");
    EXPECT_EQ(str(first->findChild("ui")->getAttrString("title")), "Größe & Form");
    const CTemplateRecord* a = first->findChild("t")->getTemplateData();
    const CTemplateRecord* b = second->findChild("t")->getTemplateData();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->inPlace);
    EXPECT_TRUE(a->stringTable->isPoolBorrowed());
    EXPECT_EQ(a->stringTable->pool(), blob->data + 8);
    EXPECT_GE(a->body, blob->data);
    EXPECT_LE(a->body + a->bodySize, blob->data + blob->size);
    EXPECT_TRUE(a->ownBody.isEmpty());
    // two loads: their own objects and string tables, one body
    EXPECT_NE(first->findChild("ui"), second->findChild("ui"));
    EXPECT_NE(a->stringTable, b->stringTable);
    EXPECT_EQ(a->body, b->body);

    CTestNode* inst = nullptr;
    ASSERT_OK(first->findChild("ui")->createChild(&inst, "t", "i", true, nullptr, nullptr));
    EXPECT_EQ(attr(inst, "a"), "tmpl");

    const std::string expected = "loadXMLData \"Templates.xml\" init time: ";
    EXPECT_TRUE(std::any_of(console.texts.begin(), console.texts.end(), [&](const std::string& l) {
        return l.rfind(expected, 0) == 0 && l.find(" // first") != std::string::npos;
    }));
}

TEST_F(LoadXMLData, FileTreesAreCopied)
{
    CObject* target = loadNamed("file", ZEL_TEST_TREES "/Templates.xml", false);
    EXPECT_EQ(target->getStage(), 0u);
    const CTemplateRecord* record = target->findChild("t")->getTemplateData();
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->inPlace);
    EXPECT_FALSE(record->stringTable->isPoolBorrowed());
    EXPECT_EQ(record->body, record->ownBody.data());
    // the file's buffer is gone; the copied body still builds instances
    CTestNode* inst = nullptr;
    ASSERT_OK(target->createChild(&inst, "t", "i", true, nullptr, nullptr));
    EXPECT_EQ(attr(inst->findChild("part"), "x"), "1");
    CObject* inner = nullptr;
    ASSERT_OK(inst->createChild(&inner, "inner", "j", true, nullptr, nullptr));
    EXPECT_EQ(attr(inner, "y"), "2");
}

TEST_F(LoadXMLData, FailuresNameTheTarget)
{
    CObject* target = attach("core:object", "target");
    // a name of another case is no built-in tree, and no file either
    CError* err = CObject::loadXMLData(target, "templates.xml", true);
    ASSERT_NE(err, nullptr);
    const std::vector<std::string> l = errorLines(err);
    EXPECT_EQ(l.back().rfind("Core/CObjectData(", 0), 0u) << l.back();
    EXPECT_NE(l.back().find(" // target"), std::string::npos) << l.back();
    EXPECT_EQ(target->getChildCount(), 0);
    CError::release(err);

    // a file that is not a compiled tree
    err = CObject::loadXMLData(target, ZEL_TEST_DATA "/trees/Templates.xml", true);
    ASSERT_NE(err, nullptr);
    CError::release(err);
}

} // namespace

namespace {

TEST_F(ObjectData, NestingBeyondTheLimitIsRefused)
{
    // built directly: the model's writer refuses such depths itself
    auto nested = [](uint32_t levels) {
        CCompiledTree::Element leaf;
        leaf.children.push_back(child("core:object", "n", object({})));
        const Bytes one = compile(leaf);           // strings "", "core:object", "n"
        const size_t elementsAt = one.size() - 14; // root: 5 bytes + child entry 4 + child 5
        Bytes out(one.begin(), one.begin() + long(elementsAt));
        const uint8_t open[] = {0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x02, 0x00};
        for (uint32_t i = 0; i < levels; ++i)
            out.insert(out.end(), open, open + sizeof open);
        const uint8_t last[] = {0x00, 0x00, 0x00, 0x00, 0x00};
        out.insert(out.end(), last, last + sizeof last);
        return out;
    };
    const Bytes fine = nested(CCompiledTree::kMaxDepth);
    CObject* ok = attach("core:object", "ok");
    EXPECT_EQ(load(ok, fine, false), std::vector<std::string>());
    const Bytes deep = nested(CCompiledTree::kMaxDepth + 1);
    const std::vector<std::string> err = load(attach("core:object", "deep"), deep, false);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err[0], "Malformed compiled data (elements nested too deep).");
}

} // namespace
