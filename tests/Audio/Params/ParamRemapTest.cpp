// The remap definition ("audio:param-remap"): the pair of "orig" and "new",
// then the pairs of each "content" text, split at ";" when the text holds
// one and at blanks otherwise, each side trimmed.
#include "support/ParamTestTree.h"
#include "Audio/Params/CAudioParamRemapDef.h"

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

class ParamRemap : public ParamTestTree {
protected:
    void SetUp() override
    {
        ParamTestTree::SetUp();
        static const CCreatorRecord kClasses[] = {
            {"audio:param-remap", &CAudioParamRemapDef::create, &CObject::bindClass},
            {"", nullptr, nullptr},
        };
        registerMissingClasses(kClasses);
    }

    // A remap definition with "content" children of those texts, its stages
    // run as the loader runs them (children before `initChilds`).
    CError* makeRemap(const Attrs& attrs, const std::vector<const char*>& contents, CAudioParamRemapDef** out)
    {
        CObject* made = nullptr;
        EXPECT_OK(params->addChild(&made, CString("audio:param-remap"), CString("param-remap"), false));
        *out = dynamic_cast<CAudioParamRemapDef*>(made);
        CAttrMap pending;
        for (const auto& [key, text] : attrs)
            pending.get(key).setText(text);
        made->setPendingAttributes(&pending);
        CError* error = made->init();
        made->setPendingAttributes(nullptr);
        if (error == nullptr)
            error = made->postInit();
        for (const char* text : contents) {
            CObject* content = nullptr;
            EXPECT_OK(made->addChild(&content, CString("content"), CString("content"), false));
            EXPECT_OK(content->setAttribute(CString("value"), CString(text)));
        }
        return error != nullptr ? error : made->initChilds();
    }

    static Pairs pairsOf(const CAudioParamRemapDef& def)
    {
        Pairs out;
        for (const CAudioParamRemapRule* rule : def.getPairs())
            out.emplace_back(rule->from.toStdString(), rule->to.toStdString());
        return out;
    }
};

TEST_F(ParamRemap, PairsFromAttributesAndContentTexts)
{
    struct Case {
        Attrs attrs;
        std::vector<const char*> contents;
        Pairs pairs;
    } cases[] = {
        {{{"orig", "index"}, {"new", "/plugin.modMain.lp-oversampling-enable"}},
         {},
         {{"index", "/plugin.modMain.lp-oversampling-enable"}}},
        // without ";" the text is split at blanks
        {{}, {"a=b c=d"}, {{"a", "b"}, {"c", "d"}}},
        // two "=" in a row leave one pair
        {{}, {"a==b"}, {{"a", "b"}}},
        // with ";" the sides are trimmed, the empty piece at the end dropped
        {{}, {"x = y; z\t=\tw;"}, {{"x", "y"}, {"z", "w"}}},
        {{}, {"enable = ^bypass-enable;"}, {{"enable", "^bypass-enable"}}},
        // the attribute pair first, then each content in order; empty texts
        // are skipped
        {{{"orig", "o"}, {"new", "n"}}, {"a=b", "", "c=d"}, {{"o", "n"}, {"a", "b"}, {"c", "d"}}},
        {{},
         {"modPreGain.gain = ingain; modFilter.index = eq-params.mode; modFilter.freq = eq-params.freq; "
          "modFilter.bw = eq-params.bw; modFilter.gain = eq-params.gain; modSatFN.drive = satfn-drive; "
          "modSatFNOut.drive = satfn-drive;"},
         {{"modPreGain.gain", "ingain"},
          {"modFilter.index", "eq-params.mode"},
          {"modFilter.freq", "eq-params.freq"},
          {"modFilter.bw", "eq-params.bw"},
          {"modFilter.gain", "eq-params.gain"},
          {"modSatFN.drive", "satfn-drive"},
          {"modSatFNOut.drive", "satfn-drive"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents.empty() ? "(attributes)" : c.contents[0]);
        CAudioParamRemapDef* def = nullptr;
        ASSERT_OK(makeRemap(c.attrs, c.contents, &def));
        EXPECT_EQ(pairsOf(*def), c.pairs);
    }
}

TEST_F(ParamRemap, TextsThatAreNotPairsFailQuotingTheWholeText)
{
    const char* texts[] = {
        "a = b",   // no ";": split at blanks into "a", "=", "b"
        "=b",      // one side only
        "a=b=c",   // three sides
        "a=b c",   // a valid pair, then a piece without "="
        "a = ;",   // a side of blanks only
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        CAudioParamRemapDef* def = nullptr;
        EXPECT_ERROR(makeRemap({}, {text}, &def), "Invalid remapping string '" + std::string(text) + "' defined.");
    }
}

TEST_F(ParamRemap, NoPairAtAllFails)
{
    CAudioParamRemapDef* def = nullptr;
    EXPECT_ERROR(makeRemap({{"orig", "index"}}, {}, &def), "No remappings defined.");
    EXPECT_ERROR(makeRemap({}, {""}, &def), "No remappings defined.");
}

} // namespace
