#pragma once
// The undo history view and the parameter-group controllers over the real
// audio side: the editor parameter fixture (its "gain" -3..9 dB of three
// elements in eight groups named G0 .. G7, the single-group "names") with
// the tree "HistoryGroups.xml" under "ui" (the tree says what it holds),
// and a second interface client "ui.plain-client" that follows no
// group-names parameter.

#include "Other/CParamMessageWriter.h"
#include "UI/Controls/CHistory.h"
#include "UI/Controls/CParamGroupController.h"
#include "UI/Params/CParamGroupSelector.h"
#include "UI/Params/CValueListAudio.h"
#include "UI/Views/CViewCommand.h"
#include "UI/Windows/WindowFixture.h"
#include "support/EditorParamFixture.h"

#include <string>
#include <vector>

namespace zel::test {

inline const CCreatorRecord kHistoryGroupClasses[] = {
    {CHistory::kTag, &CHistory::create, &CHistory::bindClass},
    {CParamGroupController::kTag, &CParamGroupController::create, &CParamGroupController::bindClass},
    {CParamGroupSelector::kTag, &CParamGroupSelector::create, &CParamGroupSelector::bindClass},
    {CValueListAudio::kTag, &CValueListAudio::create, &CValueListAudio::bindClass},
    {CViewCommand::kTag, &CViewCommand::create, &CObject::bindClass},
};

class HistoryGroupTest : public EditorParamTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kWindowClasses);
        registerMissingClasses(kHistoryGroupClasses);
        startupListItemTexts();
        EditorParamTest::SetUp();
        plainClient = addAudioClient("", "plain-client");
        ASSERT_NE(plainClient, nullptr);
        loadEditorTree("HistoryGroups.xml");
        drain();
        clearSent();
    }
    void TearDown() override
    {
        EditorParamTest::TearDown();
        shutdownListItemTexts();
    }

    template<typename T = CObject> T* object(const std::string& path) const
    {
        return dynamic_cast<T*>(ui->findObject(CString(("ui." + path).c_str())));
    }
    // Runs a history the audio side might send on the editor's client.
    void deliverHistory(uint32_t position, const std::vector<std::string>& titles)
    {
        CParamMessageWriter m(clientmsg::kUpdateUndoHistory);
        m.u32(position).u32(uint32_t(titles.size()));
        for (const std::string& title : titles)
            m.string(title.c_str());
        CBuffer bytes;
        m.finish(bytes);
        ASSERT_OK(deliver(client, bytes));
    }
    // The "set-undo-history-pos" positions the client sent.
    std::vector<uint32_t> sentPositions() const
    {
        std::vector<uint32_t> out;
        for (const LoggedMessage& m : sentMessages())
            if (m.name == basemsg::kSetUndoHistoryPos)
                out.push_back(PayloadReader(m).u32());
        return out;
    }

    CAudioInterfaceClient* plainClient = nullptr;
};

} // namespace zel::test
