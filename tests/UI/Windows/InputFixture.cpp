/*
 * Brings the input fixture up around the base class. The creator classes and the screen are set
 * before the base SetUp, and the host window is handed to the root while the tree reloads.
 */
#include "UI/Windows/InputFixture.h"

namespace zel::test {

InputTest::InputTest() = default;

InputTest::~InputTest() = default;

void InputTest::SetUp()
{
    registerMissingClasses(kInputClasses);
    desktop.ui.setScreens({kInputScreen});
    WindowTest::SetUp();
    host = desktop.ui.addHostWindow(kHostFrame);
    ASSERT_NO_FATAL_FAILURE(reloadTree([&](CObject* r) {
        EXPECT_OK(r->setAttributePtr(CString("ParentWindow"), reinterpret_cast<void*>(uintptr_t(host))));
    }));
    ASSERT_TRUE(mainWindow->isOpen());
    // What the backend reports once the view shows on its screen.
    ASSERT_OK(mainWindow->runEvent(CString("update-pixel-size")));
    ASSERT_EQ(mainWindow->getPixelRatio(), 2.0);
    // Installed last, after the setup events have run.
    CViewEventLog::current() = &events;
    log.clear();
}

void InputTest::TearDown()
{
    // The log is a member of this fixture, so the shared pointer must not outlive it.
    CViewEventLog::current() = nullptr;
    WindowTest::TearDown();
}

} // namespace zel::test
