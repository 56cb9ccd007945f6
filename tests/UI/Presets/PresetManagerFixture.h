#pragma once
// The preset manager tests: the editor's parameters over the real audio side
// (EditorParamTest: registry "param-registry" with id "UITS", the interface
// client "ui.interface-client", "ui" the main thread's event bridge), and
// managers built under "ui" as the product's window content holds one: a
// bank list and a preset list (text views over value lists), the bank
// buttons "add", "delete", "load", "save" and the preset buttons "add",
// "delete", "replace", "load", "save", "activate", "set-default" (plain
// views). Application data lives in the test main's temporary folder; each
// test uses record names of its own.

#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CAppData.h"
#include "Core/CResourceDirectory.h"
#include "Core/CStringArray.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/CListItemText.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Params/CValueList.h"
#include "UI/Presets/CLibraryStoreQueue.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewCommand.h"
#include "UI/Windows/CWindowSharedData.h"
#include "support/EditorParamFixture.h"
#include "support/LibraryWork.h"
#include "support/StoredParamValue.h"
#include "ProductResources.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace zel::test {

// The two items every bank list begins with.
inline const std::vector<std::string> kFixedItems = {CPresetManager::kSessionBankItem,
                                                     CPresetManager::kFactoryBankItem};

// `first` followed by `more`.
inline std::vector<std::string> with(std::vector<std::string> first, const std::vector<std::string>& more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// The command view class that the windows' buttons are made of.
inline const CCreatorRecord kViewCommandClasses[] = {
    {CViewCommand::kTag, &CViewCommand::create, &CViewCommand::bindClass},
};

inline const CCreatorRecord kPresetManagerClasses[] = {
    {CPresetManager::kTag, &CPresetManager::create, &CPresetManager::bindClass},
    {CTextView::kTag, &CTextView::create, &CTextView::bindClass},
    {CValueList::kTag, &CValueList::create, &CValueList::bindClass},
    {CView::kViewTag, &CView::create, &CView::bindClass},
    {CDynamicPalette::kTag, &CDynamicPalette::create, &CObject::bindClass},
    {CWindowSharedData::kTag, &CWindowSharedData::create, &CObject::bindClass},
};

// What a manager is built with.
struct ManagerShape {
    bool bankList = true;
    bool presetList = true;
    Attrs attrs;
};

class PresetManagerTest : public EditorParamTest {
protected:
    static constexpr const char* kBankButtonNames[] = {"add", "delete", "load", "save"};
    static constexpr const char* kPresetButtonNames[] = {"add",  "delete",   "replace",    "load",
                                                         "save", "activate", "set-default"};

    void SetUp() override
    {
        registerMissingClasses(kPresetManagerClasses);
        EditorParamTest::SetUp();
        startupListItemTexts();
        // A master registry with the product's built-in factory bank.
        CResourceDirectory::registerDirectory(zelProductResources);
        master = addMasterRegistry(instance->root);
        ASSERT_NE(master, nullptr);
        instance->params->activate();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        storeName = std::string("banks-") + info->name();
        CAppData::writeString(CAppData::local(), CString(CPresetManager::kSelectionRecord), CString(), nullptr);
        // What a window gives its views: the shared window data, a palette
        // and the root view that holds the managers.
        ASSERT_OK(create(ui, CWindowSharedData::kTag, "window-shared-data", {}));
        CObject* palette = nullptr;
        ASSERT_OK(ui->addChild(&palette, CString(CDynamicPalette::kTag), CString("palette"), false));
        ASSERT_OK(palette->init());
        ASSERT_OK(create(ui, CView::kViewTag, "panel", {{"is-root-view", "true"}}, &panel));
    }

    void TearDown() override
    {
        // The stores on their way end before the loop they answer through.
        drain();
        EditorParamTest::TearDown();
    }
    // Lets the library's work made so far finish, then runs what is due
    // (its answers among it); then, while what ran put more work on the
    // library's worker (a store, freeing banks let go), that work done and
    // its answers run, without moving the clock.
    void drain()
    {
        CLibraryStoreQueue::flush();
        EditorParamTest::drain();
        finishLibraryWork([&] { loop.runPending(); });
    }

    // The master registry "master-registry" of an instance root.
    static CAudioParamRegistry* addMasterRegistry(CObject* root)
    {
        CObject* made = nullptr;
        EXPECT_OK(create(root, "audio:param-registry", "master-registry",
                         {{"id", "v03a"},
                          {"hierarchy", "plugin.eq"},
                          {"preset-naming", "Master preset"},
                          {"is-master", "true"},
                          {"file", "FactoryROM.cbf"},
                          {"param-collector", "^param-collector"}},
                         &made));
        return dynamic_cast<CAudioParamRegistry*>(made);
    }

    // Makes `tag` "ui.panel.<name>" as a tree loads it, up to its children:
    // its attributes, init and postInit; the first error.
    CError* beginOnPanel(const char* tag, const char* name, const Attrs& attrs, CObject*& made)
    {
        made = nullptr;
        EXPECT_OK(panel->addChild(&made, CString(tag), CString(name), false));
        CAttrMap pending;
        for (const auto& [key, text] : attrs)
            pending.get(key).setText(text);
        made->setPendingAttributes(&pending);
        CError* err = made->init();
        made->setPendingAttributes(nullptr);
        return err != nullptr ? err : made->postInit();
    }

    // A manager "ui.panel.<name>" with its lists and buttons; the error of its
    // stages, if any, in `error` (else expected to be none).
    CPresetManager* manager(const char* name, const ManagerShape& shape = {}, CError** error = nullptr)
    {
        const std::string base(name);
        CValueList* bankValues = valueList((base + "-bank-values").c_str());
        CValueList* presetValues = valueList((base + "-preset-values").c_str());
        Attrs attrs = {{"interface-client", "ui.interface-client"},
                       {"param-registry", "master-registry"},
                       {"store-name", storeName.c_str()},
                       {"bank-list-path", "banks"},
                       {"preset-list-path", "presets"},
                       {"bank-buttons-path", "bank-buttons"},
                       {"preset-buttons-path", "preset-buttons"}};
        for (const auto& [key, text] : shape.attrs)
            attrs.push_back({key, text});
        CObject* made = nullptr;
        CError* err = beginOnPanel(CPresetManager::kTag, name, attrs, made);
        if (err == nullptr) {
            const Attrs listAttrs = {{"is-paragraph-selectable", "true"}, {"text-source-single-value", "-1"}};
            if (shape.bankList)
                addList(made, "banks", bankValues, listAttrs);
            if (shape.presetList)
                addList(made, "presets", presetValues, listAttrs);
            addButtons(made, "bank-buttons", kBankButtonNames);
            addButtons(made, "preset-buttons", kPresetButtonNames);
            err = made->initChilds();
        }
        if (error != nullptr)
            *error = err;
        else
            EXPECT_OK(err);
        return dynamic_cast<CPresetManager*>(made);
    }

    // The shown texts of a list's paragraphs.
    static std::vector<std::string> items(CTextView* list)
    {
        std::vector<std::string> out;
        const CTextWrapper* wrapper = list->getWrapper();
        if (list->isSourceEmpty())
            return out;
        for (int32_t i = 0; i < wrapper->getParagraphCount(); ++i)
            out.push_back(wrapper->getParagraph(i).text.toStdString());
        return out;
    }
    static bool unavailable(CTextView* list, int32_t item) { return list->getWrapper()->getParagraph(item).notAvailable; }
    // Selects an item of a list as a click does, raising its event.
    static void select(CTextView* list, int32_t item)
    {
        list->getWrapper()->setSelectedParagraph(item);
        EXPECT_OK(list->raiseEvent(CString(CTextView::kSelectedParagraphChangedEvent)));
    }

    // The local store as another process on the same settings folder has
    // it: a store of its own, nothing cached yet.
    static std::unique_ptr<CAppData> otherProcessStore()
    {
        CStringArray folders;
        CAppData::local()->getRelativePath().split('/', folders, true, true);
        EXPECT_EQ(folders.count(), 3);
        if (folders.count() != 3)
            return nullptr;
        return std::make_unique<CAppDataLocal>(folders[0].toStdString().c_str(), folders[1].toStdString().c_str(),
                                               folders[2].toStdString().c_str());
    }
    // The manager's store error command writes its name into "ran".
    static void recordStoreErrors(CPresetManager* pm)
    {
        EXPECT_OK(create(pm, CViewCommand::kTag, CPresetManager::kStoreErrorCommand,
                         {{"on-event", CPresetManager::kStoreErrorCommand},
                          {"set-attr", "ran"},
                          {"set-attr-value", CPresetManager::kStoreErrorCommand}}));
    }
    // The user leaves a list's edit box without a new name (Escape).
    static void cancelEdit(CTextView* list)
    {
        CAttrMap args;
        args.get(CString("is-cancelled")).setInt(1);
        EXPECT_OK(list->runEvent(CString(CTextView::kEditboxTextChangedEvent), args));
    }

    // The shared-bank record: banks of presets by name.
    using BankSpec = std::pair<std::string, std::vector<std::string>>;
    static CBuffer record(const std::vector<BankSpec>& banks)
    {
        CAudioPresetBankList list;
        for (const auto& [name, presets] : banks) {
            CAudioPresetBank* bank = list.addBank();
            bank->name = CString(name.c_str());
            for (const std::string& presetName : presets)
                bank->addPreset()->name = CString(presetName.c_str());
        }
        CWriteSeqBuffer out;
        EXPECT_OK(list.write(out));
        CBuffer bytes;
        out.detachData(bytes);
        return bytes;
    }
    // Written over the stores on their way, once they are done.
    void writeRecord(const CBuffer& bytes)
    {
        CLibraryStoreQueue::flush();
        CAppData::local()->writeData(CString(storeName.c_str()), bytes, nullptr, CAppData::kTypePresetList);
    }
    // The record once the stores on their way have reached it.
    CBuffer readRecord(const std::string& name)
    {
        CLibraryStoreQueue::flush();
        CBuffer out;
        CAppData::local()->readData(CString(name.c_str()), out, CAppData::kTypePresetList, false);
        return out;
    }

    std::string storeName;
    CObject* panel = nullptr;
    CAudioParamRegistry* master = nullptr;

private:
    CValueList* valueList(const char* name)
    {
        CObject* made = nullptr;
        EXPECT_OK(create(ui, CValueList::kTag, name, {}, &made));
        return dynamic_cast<CValueList*>(made);
    }
    void addList(CObject* owner, const char* name, CValueList* values, Attrs attrs)
    {
        const std::string source = values->getFullName().toStdString();
        attrs.push_back({"text-source", source.c_str()});
        EXPECT_OK(create(owner, CTextView::kTag, name, attrs));
    }
    template<size_t N>
    void addButtons(CObject* owner, const char* row, const char* const (&names)[N])
    {
        CObject* parent = nullptr;
        EXPECT_OK(create(owner, CView::kViewTag, row, {}, &parent));
        for (const char* name : names)
            EXPECT_OK(create(parent, CView::kViewTag, name, {}));
    }
};

} // namespace zel::test
