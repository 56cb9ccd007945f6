// Editable text views driven by raw key and mouse events run on the main
// window of the input dispatch fixture: Escape and Return end an edit and
// report it; a second click on the chosen item of a list opens its edit box
// once the click-to-edit delay has passed on the timers' clock.
#include "Core/CLoadTime.h"
#include "UI/Text/TextViewInputFixture.h"

namespace zel::test {

using TextViewKeyInputTest = TextViewInputTest;

TEST_F(TextViewKeyInputTest, EscapeAndReturnEndTheEditAndReportIt)
{
    struct Case {
        const char* label;
        int32_t endKey;
        bool keepsTypedText;
        const char* cancelled;
    };
    const Case cases[] = {
        {"Escape", PrivateKey::kEscape, false, "1"},
        {"Return", PrivateKey::kEnter, true, "0"},
    };
    CObject* target = child(ui(), CRecordingTarget::kTag, "target");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto* field = dynamic_cast<CTextView*>(
                child(rootOfMain(), "test:input-field", "typed", {{"is-accept-enter", "true"}}));
        ASSERT_NE(field, nullptr);
        ASSERT_OK(rootOfMain()->updateLayout());
        for (const char* event : {"text-changed", "editbox-text-changed"})
            target->listenObject(field->getFullName(), CString(event), CString("show"));
        clickAt(at(field, 5, 5));
        ASSERT_TRUE(field->isFocused());
        key('x');
        const std::string typed = paragraphTexts(field).at(0);
        ASSERT_EQ(typed.size(), 3u);
        trace().clear();
        key(c.endKey);
        EXPECT_FALSE(field->isFocused());
        const std::string kept = c.keepsTypedText ? typed : "ab";
        // One paragraph: Return in a view that accepts it makes no new one.
        EXPECT_EQ(paragraphTexts(field), std::vector<std::string>{kept});
        const std::string sender = "sender=" + str(field->getFullName());
        Trace expected;
        if (c.keepsTypedText)
            expected.push_back("target.show event-name=text-changed " + sender);
        expected.push_back("target.show event-name=editbox-text-changed is-cancelled=" + std::string(c.cancelled) +
                           " paragraph-index=0 " + sender + " text=" + kept);
        EXPECT_EQ(trace(), expected);
        CObject::destroy(field);
    }
}

TEST_F(TextViewKeyInputTest, ASecondClickOnTheChosenItemEditsItAfterTheDelay)
{
    CObject::destroy(list);
    list = dynamic_cast<CTextView*>(child(rootOfMain(), "test:input-list", "editable",
                                          {{"is-editbox-on-click", "true"},
                                           {"interval-timer-tag", "ui:interval-timer"},
                                           {"paragraph-click-edit-delay", "0.5"},
                                           {"editbox-popup-tag", "test:input-editbox"},
                                           {"editbox-placement", "overlay"}}));
    ASSERT_NE(list, nullptr);
    ASSERT_OK(rootOfMain()->updateLayout());
    const CUIPoint p = row(list, 0);
    // The timers' clock moves by moving the load time back; the window's
    // render runs the due ticks, and the view's next area update (as the
    // paint runs it) makes the edit box.
    const uint64_t loaded = loadTime();
    const auto renderAfter = [&](double seconds) {
        setLoadTime(loadTime() - uint64_t(seconds * 1e9));
        EXPECT_OK(mainWindow->raiseEvent(CString(CWindowRenderer::kRenderEvent)));
        loop.runPending();
        const CViewRect frame = list->getPlacedRect();
        EXPECT_OK(list->handleViewAreaUpdate(frame, frame));
        return list->findObject(CString(".temp-editbox"));
    };
    // The first click chooses; the second waits for the delay.
    clickAt(p);
    ASSERT_EQ(list->getWrapper()->selectedParagraph, 0);
    clickAt(p);
    EXPECT_EQ(renderAfter(0.2), nullptr);
    CObject* box = renderAfter(0.4);
    setLoadTime(loaded);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(str(box->getAttrString(CString("title"))), "zero");
}

} // namespace zel::test
