#pragma once
// An owner of UI parameters that records what its parameters tell it, in
// order, by the parameters' short names:
//   "registered p", "activated p", "deactivated p", "update p <offset> <count>"
//   (direct mode), "update #<id> p <offset> <count>", "activity 0|1" (id mode).
//
// "test:recording-handler"; attributes read by its init: "registrations"
// ("<path>:<1|0>;...", paths relative to the handler as ".p"; switches to id
// mode, registering each path, counting
// for activity or not, in order), and the policy flags
// "disable-when-absent", "disable-when-inactive", "tolerate-absent" when
// given. "test:recording-view" is the same owner as a view: its own
// "is-disabled" attribute, and the disabled state the handler sets.

#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CUIParamOwnerView.h"
#include "UI/Params/CUIParamUpdateHandler.h"

#include <string>
#include <vector>

namespace zel::test {

class CRecordingUpdateHandler : public CObject, public CUIParamUpdateHandler {
public:
    std::vector<std::string> log;

    CError* init() override
    {
        if (CError* error = CObject::init())
            return error;
        readPolicy("disable-when-absent", disableWhenAbsent_);
        readPolicy("disable-when-inactive", disableWhenInactive_);
        readPolicy("tolerate-absent", tolerateAbsent_);
        CStringArray entries;
        getAttrString("registrations").split(';', entries, true, true);
        for (const CString& entry : entries) {
            const std::string text = entry.toStdString();
            const size_t colon = text.rfind(':');
            registerUIParam(CString(text.substr(0, colon).c_str()), text.substr(colon + 1) == "1");
        }
        return nullptr;
    }

    void onUIParamRegistered(CUIParam* param) override { note("registered", param); }
    void onUIParamActivated(CUIParam* param) override { note("activated", param); }
    void onUIParamDeactivated(CUIParam* param) override { note("deactivated", param); }
    CError* onUIParamUpdate(CUIParam* param, int32_t offset, int32_t count) override
    {
        note("update", param, " " + std::to_string(offset) + " " + std::to_string(count));
        return nullptr;
    }
    CError* onUIParamUpdateById(const CUIParamUpdate& update) override
    {
        log.push_back("update #" + std::to_string(update.id) + " " + update.param->getName().toStdString() + " " +
                      std::to_string(update.elementOffset) + " " + std::to_string(update.elementCount));
        return nullptr;
    }
    CError* onUIParamActivityChanged(bool active) override
    {
        log.push_back(std::string("activity ") + (active ? "1" : "0"));
        return nullptr;
    }

    // The entries of the log that start with `prefix`.
    std::vector<std::string> entries(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }

    static CObject* create() { return new CRecordingUpdateHandler(); }

private:
    void readPolicy(const char* name, bool& flag)
    {
        if (hasAttr(CString(name)))
            flag = getAttrBool(CString(name));
    }
    void note(const char* what, CUIParam* param, const std::string& more = {})
    {
        log.push_back(std::string(what) + " " + param->getName().toStdString() + more);
    }
};

class CRecordingView : public CRecordingUpdateHandler, public CUIParamOwnerView {
public:
    bool disabled = false;

    bool isDisabledBySetting() override { return getAttrBool("is-disabled"); }
    CError* setDisabled(bool value) override
    {
        disabled = value;
        return nullptr;
    }

    static CObject* create() { return new CRecordingView(); }
};

inline const CCreatorRecord kRecordingHandlerClasses[] = {
    {"test:recording-handler", &CRecordingUpdateHandler::create, &CObject::bindClass},
    {"test:recording-view", &CRecordingView::create, &CObject::bindClass},
    {"", nullptr, nullptr},
};

} // namespace zel::test
