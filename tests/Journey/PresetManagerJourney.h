#pragma once
// Main thread only.
//
// The preset manager window as a user works it in a journey: opened from
// the title bar, its rows found by their texts and clicked, its commands
// run with their buttons (Delete answered with "Yes" in its question, "+"
// followed by the name typed into the edit box, Load answered in the file
// dialog); another process on the same settings folder changing the
// shared banks.

#include "Journey/JourneyHarness.h"

#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CAppData.h"
#include "Platform/PrivateKeyCodes.h"
#include "UI/Presets/CBankListEdit.h"
#include "UI/Presets/CSharedBankList.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "ZdrProduct.h"
#include "support/SharedBankFixture.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zel::test::journey {

class PresetManagerJourney : public JourneyTest {
protected:
    using Rows = std::vector<std::string>;
    static inline const std::string kBankList = ".c.banks.frame.list";
    static inline const std::string kPresetList = ".c.presets.frame.list";

    // A file in the settings folder of the test.
    static std::string configPath(const char* name)
    {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        return std::string(config != nullptr ? config : "/tmp") + "/" + name;
    }
    std::string openManager()
    {
        manager_ = editor().openWindow(kPresetsTitle, kPresetsButton);
        editor().settle(12);
        return manager_;
    }
    void closeManager()
    {
        if (editor().isOpen() && !editor().windowTitled(kPresetsTitle).empty())
            editor().closeWithTitleBar(editor().windowTitled(kPresetsTitle));
        editor().settle(4);
    }
    CTextWrapper* rows(const std::string& list) const
    {
        auto* view = editor().find<CTextView>(manager_ + list);
        return view != nullptr ? view->getWrapper() : nullptr;
    }
    Rows texts(const std::string& list) const
    {
        Rows out;
        if (CTextWrapper* w = rows(list))
            for (int32_t i = 0; i < w->getParagraphCount(); ++i)
                out.push_back(w->getParagraph(i).text.toStdString());
        return out;
    }
    int32_t itemOf(const std::string& list, const std::string& text) const
    {
        const Rows shown = texts(list);
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i] == text)
                return int32_t(i);
        return -1;
    }
    // The text of the list's selected row (empty when none is).
    std::string selectedText(const std::string& list) const
    {
        const CTextWrapper* w = rows(list);
        if (w == nullptr || w->selectedParagraph < 0 || w->selectedParagraph >= w->getParagraphCount())
            return {};
        return w->getParagraph(w->selectedParagraph).text.toStdString();
    }
    void clickRow(const std::string& list, const std::string& text)
    {
        const int32_t item = itemOf(list, text);
        ASSERT_GE(item, 0) << text << " is not shown";
        editor().click(editor().listRow(manager_ + list, item));
        editor().settle(6);
        ASSERT_EQ(rows(list)->selectedParagraph, item);
    }
    // "Delete" under a list, then "Yes" in the question.
    void deleteWithYes(const char* which)
    {
        const std::string remove = manager_ + ".c." + which + ".buttons.delete";
        editor().click(editor().centre(remove));
        editor().settle(12);
        const std::string question = editor().popupOpenedBy(remove);
        ASSERT_NE(editor().find(question), nullptr) << "no question";
        editor().click(editor().centre(question + ".c.buttons.yes"));
        editor().settle(12);
    }
    // "+" under a list, then the name typed into the edit box.
    void addNamed(const char* which, const std::string& name)
    {
        editor().click(editor().centre(manager_ + ".c." + which + ".buttons.add"));
        editor().settle(20);
        editor().type(name);
        editor().key(PrivateKey::kEnter);
        editor().settle(12);
    }
    void loadBank(const std::string& path)
    {
        editor().answerFileDialog(path);
        const size_t before = texts(kBankList).size();
        editor().click(editor().centre(manager_ + ".c.banks.buttons.load"));
        editor().settleUntil([&] { return texts(kBankList).size() > before; }, 250);
    }

    // Another process on the same folder: a store of its own (its own
    // record cache) changing the shared banks through the manager's path.
    class COtherProcess {
    public:
        COtherProcess()
            : store_(productDefinition().vendor, productDefinition().group, productDefinition().product)
        {
        }
        void addBankFirst(const char* name)
        {
            CBankListEdit edit;
            edit.kind = CBankListEdit::Kind::AddBank;
            edit.place = CBankListEdit::Place::Start;
            edit.name = CString(name);
            commit(edit);
        }
        void addPresetFirst(const char* bank, const CString& name)
        {
            const CAudioPreset values;
            CBankListEdit edit;
            edit.kind = CBankListEdit::Kind::AddPreset;
            edit.place = CBankListEdit::Place::Start;
            edit.bank = {CString(bank), 0};
            edit.name = name;
            edit.values = &values;
            commit(edit);
        }
        void deleteBank(const char* bank)
        {
            CBankListEdit edit;
            edit.kind = CBankListEdit::Kind::DeleteBank;
            edit.bank = {CString(bank), 0};
            commit(edit);
        }

    private:
        void commit(const CBankListEdit& edit)
        {
            CSharedBankList::CShared after;
            CBankListEdit::CResult result;
            EXPECT_OK(edit.commit(&store_, CString(test::kSharedBankRecord), nullptr, after, result));
            EXPECT_TRUE(result.changed);
        }
        CAppDataLocal store_;
    };
    std::string manager_;
};

// A suite whose tests write the shared banks they need: each test ends with
// the manager closed, and the suites after it find no shared banks, as
// before it.
class OwnBanksJourney : public PresetManagerJourney {
public:
    static void TearDownTestSuite()
    {
        CError::logAndRelease(test::writeSharedBanks({}));
        JourneyTest::TearDownTestSuite();
    }

protected:
    void TearDown() override
    {
        closeManager();
        editor().park();
        JourneyTest::TearDown();
    }
};

} // namespace zel::test::journey
