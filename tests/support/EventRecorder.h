#pragma once
// "test:event-recorder": an object that records the events it hears, in
// order, one line each: "<sender's short name>/<event>" followed by
// " <name>=<value>" for each argument the sender gave (in name order; the
// dispatcher's own "sender" and "event-name" left out).
//
//   recorder->watch(list, "values-changed");
//   list->updateValues();
//   EXPECT_EQ(recorder->take(), Lines({"list/values-changed"}));
//
// The events it can hear are those of kRecordedEvents; a listen works by
// path, so the sender may be created after the `watch`.

#include "Core/CObject.h"
#include "support/ClassRegistration.h"

#include <string>
#include <utility>
#include <vector>

namespace zel::test {

using Lines = std::vector<std::string>;

inline constexpr const char* kRecordedEvents[] = {
    "values-changed", "value-list-ready", "group-change", "group-selector-ready", "dynamic-list-updated",
    "dynamic-palette-updated", "palette-updated-from-param", "view-ready",
    "view-area-update", "update-scroller", "title-changed",
    "selected-paragraph-changed",
};

class CEventRecorder : public CObject {
public:
    Lines log;

    // Records `event` of the object at `senderFullName`.
    void watch(const std::string& senderFullName, const char* event)
    {
        listenObject(CString(senderFullName.c_str()), CString(event), CString(event));
    }
    void watch(const CObject* sender, const char* event) { watch(sender->getFullName().toStdString(), event); }
    // The lines so far; the log starts again empty.
    Lines take() { return std::exchange(log, {}); }

    CError* onEvent(CAttrMap& args)
    {
        std::string sender = args.get("sender").getString().toStdString();
        sender = sender.substr(sender.rfind('.') + 1);
        std::string line = sender + "/" + args.get("event-name").getString().toStdString();
        for (auto& entry : args) {
            const std::string name = entry.key.toStdString();
            if (name != "sender" && name != "event-name")
                line += " " + name + "=" + entry.value.getString().toStdString();
        }
        log.push_back(line);
        return nullptr;
    }

    static CObject* create() { return new CEventRecorder(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        for (const char* event : kRecordedEvents)
            ZEL_BIND_EVENT_ARGS(info, CEventRecorder, event, onEvent);
    }
};

inline const CCreatorRecord kEventRecorderClass[] = {
    {"test:event-recorder", &CEventRecorder::create, &CEventRecorder::bindClass},
    {"", nullptr, nullptr},
};

// A recorder named `name` under `parent`.
inline CEventRecorder* addEventRecorder(CObject* parent, const char* name = "recorder")
{
    registerMissingClasses(kEventRecorderClass);
    CObject* made = nullptr;
    CError::logAndRelease(parent->addChild(&made, CString("test:event-recorder"), CString(name), false));
    return dynamic_cast<CEventRecorder*>(made);
}

} // namespace zel::test
