#pragma once
// The text editing tests: an editable text view of the text view fixture in
// the 10-pixel test font, left- and top-aligned, 300 x 200, with its
// paragraphs set through its wrapper; keys written as a small script; the
// clipboard a process clipboard of the test's own.

#include "Platform/CClipboard.h"
#include "Platform/PrivateKeyCodes.h"
#include "UI/Text/TextViewFixture.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace zel::test {

using Texts = std::vector<std::string>;

class TextEditTest : public TextViewTest {
protected:
    void SetUp() override
    {
        TextViewTest::SetUp();
        previousClipboard_ = CClipboard::setInstance(&clipboard);
        makeFont();
    }
    void TearDown() override
    {
        CClipboard::setInstance(previousClipboard_);
        TextViewTest::TearDown();
    }

    // The test font, left- and top-aligned, 300 x 200.
    static AttrList layoutAttrs()
    {
        return {{"font-name", "ui.font"}, {"text-alignment", "left"}, {"text-alignment-v", "top"},
                {"width", "300"},         {"height", "200"}};
    }
    // The view with these paragraphs, laid out; `attrs` come after the
    // fixture's own, so they may override them.
    CTextView* editView(const Texts& texts, const AttrList& attrs = {})
    {
        AttrList all = layoutAttrs();
        all.insert(all.end(), attrs.begin(), attrs.end());
        CTextView* made = textView(("edit" + std::to_string(views_++)).c_str(), all);
        w = made->getWrapper();
        w->clearParagraphs();
        for (const std::string& text : texts)
            w->addParagraph(CString(text.c_str()));
        EXPECT_OK(main->updateLayout());
        EXPECT_EQ(w->width, 300.0);
        return made;
    }
    // The caret at an index, the selection collapsed onto it.
    void placeCaret(int32_t paragraph, int32_t index)
    {
        w->positionFromIndex(paragraph, index, w->caret, false, true, false);
        w->collapseSelection(false);
    }
    // Runs a key script: characters are typed; "{Name}" is a private key,
    // "{C-Name}", "{S-Name}" and "{CS-Name}" add the command and shift keys,
    // "{#hex}" is the character of that code. Returns the last key's leave.
    bool keys(const std::string& script)
    {
        static const std::map<std::string, int32_t> kNames = {
            {"Esc", PrivateKey::kEscape}, {"Del", PrivateKey::kForwardDelete}, {"BS", PrivateKey::kBackspace},
            {"Tab", PrivateKey::kTab},    {"Ret", PrivateKey::kEnter},         {"Home", PrivateKey::kHome},
            {"End", PrivateKey::kEnd},    {"PgUp", PrivateKey::kPageUp},       {"PgDn", PrivateKey::kPageDown},
            {"Left", PrivateKey::kLeft},  {"Right", PrivateKey::kRight},       {"Up", PrivateKey::kUp},
            {"Down", PrivateKey::kDown},  {"SelAll", PrivateKey::kSelectAll},  {"Cut", PrivateKey::kCut},
            {"Copy", PrivateKey::kCopy},  {"Paste", PrivateKey::kPaste},       {"Undo", PrivateKey::kUndo},
            {"Redo", PrivateKey::kRedo},  {"Insert", PrivateKey::kInsert},
        };
        bool leave = false;
        for (size_t k = 0; k < script.size(); ++k) {
            if (script[k] != '{') {
                w->handleEditKey(int32_t(uint8_t(script[k])), false, false, leave);
                continue;
            }
            const size_t close = script.find('}', k);
            std::string name = script.substr(k + 1, close - k - 1);
            k = close;
            bool command = false;
            bool shift = false;
            if (const size_t dash = name.find('-'); dash != std::string::npos) {
                const std::string mods = name.substr(0, dash);
                command = mods.find('C') != std::string::npos;
                shift = mods.find('S') != std::string::npos;
                name = name.substr(dash + 1);
            }
            int32_t code = 0;
            if (name[0] == '#') {
                code = int32_t(std::strtol(name.c_str() + 1, nullptr, 16));
            } else {
                const auto found = kNames.find(name);
                EXPECT_NE(found, kNames.end()) << name;
                code = found != kNames.end() ? found->second : 0;
            }
            w->handleEditKey(code, command, shift, leave);
        }
        return leave;
    }
    // The paragraphs' display texts.
    Texts texts() const
    {
        Texts out;
        for (int32_t i = 0; i < w->getParagraphCount(); ++i)
            out.push_back(w->getParagraph(i).text.toStdString());
        return out;
    }
    // (paragraph, index) of a position.
    std::pair<int32_t, int32_t> at(const CTextWrapper::CTextPos& pos)
    {
        return {w->paragraphOf(pos), int32_t(pos.index)};
    }
    std::string clipboardText()
    {
        std::string text;
        return clipboard.getText(text) ? text : "(none)";
    }

    CProcessClipboard clipboard;
    CTextWrapper* w = nullptr;

private:
    CClipboard* previousClipboard_ = nullptr;
    int views_ = 0;
};

} // namespace zel::test
