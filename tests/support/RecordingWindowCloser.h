#pragma once
// A stand-in for the editor's window closer ("ui:window-closer") that only
// records: each close request with the window it was opened for, the root
// views added to it in order, and whether it was started. `startClose`
// returns `startError` (a fresh copy each time) when it is set.

#include "Core/CError.h"
#include "Core/CString.h"
#include "UI/Windows/CWindowCloser.h"

#include <string>
#include <vector>

namespace zel::test {

class CRecordingWindowCloser : public CWindowCloser {
public:
    struct Request {
        std::string window;
        std::vector<std::string> rootViews;
        bool started = false;
    };

    static constexpr char kTag[] = "test:recording-window-closer";

    static CObject* create() { return new CRecordingWindowCloser(); }

    int32_t newRequest(const CString& windowName) override
    {
        requests.push_back(Request{windowName.toStdString(), {}, false});
        return int32_t(requests.size()) - 1;
    }
    void addWindow(int32_t requestId, const CString& rootViewName) override
    {
        requests.at(size_t(requestId)).rootViews.push_back(rootViewName.toStdString());
    }
    CError* startClose(int32_t requestId) override
    {
        requests.at(size_t(requestId)).started = true;
        if (startError.empty())
            return nullptr;
        return CError::add(nullptr, ZEL_HERE, getFullName(), startError.c_str());
    }

    std::vector<Request> requests;
    std::string startError;
};

} // namespace zel::test
