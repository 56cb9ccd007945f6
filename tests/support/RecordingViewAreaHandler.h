#pragma once
// Stands in for a view on the area side: records every area update and
// measure request it receives, in order, as text:
//   "update <name> (x y; w x h) (x y; w x h)"   frame, then clip
//   "measure <name>"
// and can be told to fail either call with an error record.

#include "Core/CError.h"
#include "UI/Views/CViewAreaUpdateHandler.h"

#include <string>
#include <vector>

namespace zel::test {

class RecordingViewAreaHandler : public CViewAreaUpdateHandler {
public:
    explicit RecordingViewAreaHandler(const char* name = "view") { setHandlerName(CString(name)); }

    CError* handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip) override
    {
        calls.push_back("update " + handlerName().toStdString() + " " + formatRect(frame).toStdString() + " " +
                        formatRect(clip).toStdString());
        if (CError* error = CViewAreaUpdateHandler::handleViewAreaUpdate(frame, clip))
            return error;
        return failUpdate ? CError::add(nullptr, "test/RecordingViewAreaHandler", 1, "", "update failed") : nullptr;
    }
    CError* measureContent() override
    {
        calls.push_back("measure " + handlerName().toStdString());
        return failMeasure ? CError::add(nullptr, "test/RecordingViewAreaHandler", 2, "", "measure failed") : nullptr;
    }

    std::vector<std::string> calls;
    bool failUpdate = false;
    bool failMeasure = false;
};

} // namespace zel::test
