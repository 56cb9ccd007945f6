#pragma once
// What the button suites share: the classes of the template "ui:button"
// (frames, captions, states, commands), the item sources, and two test
// objects:
//   "test:item-list"     a dynamic list whose items are the ";"-separated
//                        texts of "items"; the indexes in "unavailable"
//                        (blank-separated) are recorded as not available
//   "test:result-view"   a view that writes each "popup-result" it receives
//                        into `resultLog()`: "index=<i>", then " text=<t>"
//                        and " combine=<c>" when given
// and a listener counting the "state-changed" of the button it watches.
// The UI parameter and the shared attribute come with the editor parameter
// fixture's classes.

#include "Core/CSharedAttribute.h"
#include "Core/CStringArray.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CCaption.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Params/CDynListValueList.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CViewCommand.h"
#include "UI/Views/CViewState.h"
#include "support/ClassRegistration.h"

#include <sstream>
#include <string>
#include <vector>

namespace zel::test {

class CTestItemList : public CDynListObject {
public:
    static CObject* create() { return new CTestItemList(); }

    void getItems(int32_t list, CStringArray& texts) override
    {
        std::stringstream items(getAttrString(CString("items")).toStdString());
        std::string item;
        int32_t index = 0;
        while (std::getline(items, item, ';')) {
            texts.add(CString::fromUtf8(item));
            itemRecord(list, index++);
        }
        std::stringstream unavailable(getAttrString(CString("unavailable")).toStdString());
        int32_t marked = 0;
        while (unavailable >> marked)
            itemRecord(list, marked).unavailable = true;
    }
};

inline std::vector<std::string>& resultLog()
{
    static std::vector<std::string> lines;
    return lines;
}

class CResultView : public CView {
public:
    static CObject* create() { return new CResultView(); }

    CError* onPopupResult(CAttrMap& args) override
    {
        std::string line = "index=" + std::to_string(args.readInt("index", -1));
        if (args.findValue("text") != nullptr)
            line += " text=" + args.readText("text").toStdString();
        if (args.findValue("combine-changes") != nullptr)
            line += " combine=" + std::to_string(args.readInt("combine-changes", -1));
        resultLog().push_back(line);
        return nullptr;
    }
};

// Counts the "state-changed" of the object it watches.
class CStateCounter : public CObject {
public:
    static CObject* create() { return new CStateCounter(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT(info, CStateCounter, CButton::kStateChangedEvent, onStateChanged);
    }
    void watch(const CObject* sender)
    {
        listenObject(sender->getFullName(), CString(CButton::kStateChangedEvent), CString(CButton::kStateChangedEvent));
    }
    CError* onStateChanged()
    {
        ++count;
        return nullptr;
    }
    int count = 0;
};

inline const CCreatorRecord kButtonClasses[] = {
    {CButton::kTag, &CButton::create, &CButton::bindClass},
    {CFrame::kTag, &CFrame::create, &CFrame::bindClass},
    {CFrame::kShadowTag, &CFrame::create, &CFrame::bindClass},
    {CCaption::kTag, &CCaption::create, &CCaption::bindClass},
    {CViewState::kTag, &CViewState::create, &CObject::bindClass},
    {CViewCommand::kTag, &CViewCommand::create, &CObject::bindClass},
    {CViewCommand::kParamDataTag, &CObject::createPlain, &CObject::bindClass},
    {CValueList::kTag, &CValueList::create, &CValueList::bindClass},
    {CDynListValueList::kTag, &CDynListValueList::create, &CDynListValueList::bindClass},
    {CGlobalSettings::kTag, &CGlobalSettings::create, &CGlobalSettings::bindClass},
    {"ui:textview-p", &CObject::createPlain, &CObject::bindClass},
    {"test:item-list", &CTestItemList::create, &CObject::bindClass},
    {"test:result-view", &CResultView::create, &CView::bindClass},
    {"test:state-counter", &CStateCounter::create, &CStateCounter::bindClass},
};

} // namespace zel::test
