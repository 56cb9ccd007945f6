#pragma once
// The editor fixture of the list tests (value lists, the group selector,
// dynamic lists): EditorParamTest with the list classes registered, an
// event recorder "ui.recorder", and two test kinds:
//   "test:scripted-value-list"  a value list whose own items are what the
//                               test puts in `items` (or an error when
//                               `fail` is set)
//   "test:counting-dynlist"     the value-list adapter, counting its
//                               `refreshList` calls

#include "UI/Params/CDynListValueList.h"
#include "UI/Params/CDynListWhatsNew.h"
#include "UI/Params/CParamGroupSelector.h"
#include "UI/Params/CValueList.h"
#include "support/EditorParamFixture.h"
#include "support/EventRecorder.h"

#include <string>
#include <vector>

namespace zel::test {

class CScriptedValueList : public CValueList {
public:
    std::vector<CString> items;
    bool fail = false;

    CError* fillValues(CStringArray& out) override
    {
        if (fail)
            return CError::add(nullptr, ZEL_HERE, getFullName(), "@zelstr_Test_fillValues_Failed No values.");
        for (const CString& item : items)
            out.add(item);
        return nullptr;
    }

    static CObject* create() { return new CScriptedValueList(); }
};

class CCountingDynList : public CDynListValueList {
public:
    int refreshes = 0;

    void refreshList(int32_t list) override
    {
        ++refreshes;
        CDynListValueList::refreshList(list);
    }

    static CObject* create() { return new CCountingDynList(); }
};

inline const CCreatorRecord kListClasses[] = {
    {CDynListValueList::kTag, &CDynListValueList::create, &CDynListValueList::bindClass},
    {CDynListWhatsNew::kTag, &CDynListWhatsNew::create, &CObject::bindClass},
    {CParamGroupSelector::kTag, &CParamGroupSelector::create, &CParamGroupSelector::bindClass},
    {CValueList::kTag, &CValueList::create, &CValueList::bindClass},
    {"test:counting-dynlist", &CCountingDynList::create, &CDynListValueList::bindClass},
    {"test:scripted-value-list", &CScriptedValueList::create, &CValueList::bindClass},
    {"", nullptr, nullptr},
};

inline std::vector<std::string> texts(const CStringArray& items)
{
    std::vector<std::string> out;
    for (const CString& item : items)
        out.push_back(item.toStdString());
    return out;
}

inline std::vector<CString> cstrings(const std::vector<std::string>& items)
{
    std::vector<CString> out;
    for (const std::string& item : items)
        out.push_back(CString(item.c_str()));
    return out;
}

class ListTest : public EditorParamTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kListClasses);
        EditorParamTest::SetUp();
        recorder = addEventRecorder(ui);
        ASSERT_NE(recorder, nullptr);
    }

    // A scripted value list under "ui" whose own items are `items`, built
    // once more after creation; the recorder has heard nothing of it.
    CScriptedValueList* scriptedList(const char* name, const Attrs& attrs, const std::vector<std::string>& items = {})
    {
        CObject* made = nullptr;
        EXPECT_OK(create(ui, "test:scripted-value-list", name, attrs, &made));
        auto* list = dynamic_cast<CScriptedValueList*>(made);
        if (list == nullptr)
            return nullptr;
        list->items = cstrings(items);
        EXPECT_OK(list->updateValues());
        return list;
    }
    CValueList* valueList(const char* name) { return dynamic_cast<CValueList*>(ui->findChild(CString(name))); }

    CEventRecorder* recorder = nullptr;
};

} // namespace zel::test
