#pragma once
// A stand-in for the editor's window opener ("ui:window-opener") that
// records each open request with its six arguments; `openWindow` returns
// `openError` (a fresh copy each time) when it is set, and with `forward`
// also opens the window as the real opener does.

#include "Core/CError.h"
#include "Core/CString.h"
#include "UI/Windows/CWindowOpener.h"

#include <map>
#include <string>
#include <vector>

namespace zel::test {

class CRecordingWindowOpener : public CWindowOpener {
public:
    struct Request {
        std::string parent;
        std::string tag;
        std::string name;
        // The creation arguments as text.
        std::map<std::string, std::string> args;
        std::string waitFor;
        bool showError = false;
    };

    static constexpr char kTag[] = "test:recording-window-opener";

    static CObject* create() { return new CRecordingWindowOpener(); }

    CError* openWindow(const CString& parent, const CString& tag, const CString& name, CAttrMap& args,
                       const CString& waitFor, bool showError) override
    {
        Request r{parent.toStdString(), tag.toStdString(), name.toStdString(), {}, waitFor.toStdString(), showError};
        for (auto& entry : args)
            r.args[entry.key.toStdString()] = entry.value.getString().toStdString();
        requests.push_back(std::move(r));
        if (openError.empty())
            return forward ? CWindowOpener::openWindow(parent, tag, name, args, waitFor, showError) : nullptr;
        return CError::add(nullptr, ZEL_HERE, getFullName(), openError.c_str());
    }

    std::vector<Request> requests;
    std::string openError;
    bool forward = false;
};

} // namespace zel::test
