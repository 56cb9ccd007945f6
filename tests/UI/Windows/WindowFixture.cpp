/*
 * Sets up and takes down the object tree that the window tests run against. SetUp installs the
 * test main loop before it creates the shared object and the tree; TearDown destroys the tree,
 * then the shared object, and runs the loop's pending work before the previous loop returns. Both
 * shared and mainWindow point into the tree under root, so they are valid only until that root is
 * destroyed.
 */
#include "UI/Windows/WindowFixture.h"

namespace zel::test {

WindowTest::WindowTest() = default;

WindowTest::~WindowTest() = default;

void WindowTest::SetUp()
{
    registerMissingClasses(kWindowClasses);
    startupListItemTexts();
    previousLoop = CMainLoop::setInstance(&loop);
    sharedObject = CObject::createPlain();
    sharedObject->makeRoot(nullptr);
    CObject::setSharedObject(sharedObject);
    loadTree();
}

void WindowTest::TearDown()
{
    CObject::destroy(root);
    CObject::setSharedObject(nullptr);
    CObject::destroy(sharedObject);
    loop.runPending();
    CMainLoop::setInstance(previousLoop);
    shutdownListItemTexts();
}

void WindowTest::loadTree(const std::function<void(CObject*)>& beforeLoad)
{
    root = CObject::createPlain();
    root->makeRoot(new CNotifyServer());
    if (beforeLoad)
        beforeLoad(root);
    // treeFile() is virtual: a derived fixture's override applies here because loading starts from
    // SetUp, not from the constructor.
    std::ifstream in(std::string(ZEL_TEST_TREES) + "/" + treeFile(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that can't be opened also ends up here, as an empty buffer.
    ASSERT_FALSE(bytes.empty());
    ASSERT_OK(CObject::loadCompiledData(root, CString(treeFile()), reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size(), false, false));
    // The cast gives null for a missing object and for one of another type, so one assertion
    // covers both.
    shared = dynamic_cast<CWindowSharedData*>(root->findObject(CString(CWindowSharedData::kPath)));
    ASSERT_NE(shared, nullptr);
    mainWindow = window(mainWindowRoot());
    ASSERT_NE(mainWindow, nullptr);
}

void WindowTest::reloadTree(const std::function<void(CObject*)>& beforeLoad)
{
    CObject::destroy(root);
    // Cleared before the reload, so a load that stops at an assertion leaves null here instead of
    // pointers into the destroyed tree.
    root = nullptr;
    shared = nullptr;
    mainWindow = nullptr;
    loop.runPending();
    loadTree(beforeLoad);
}

CWindowRenderer* WindowTest::openWindow(CObject* parent, const char* tag, const char* name, const CAttrList& attrs,
                                        CError** error)
{
    CAttrMap pending;
    for (const auto& [key, text] : attrs)
        pending.get(CString(key.c_str())).setText(CString(text.c_str()));
    CObject* made = nullptr;
    CError* err = parent->createChild(&made, CString(tag), CString(name), true, &pending, nullptr);
    // A caller that passes error gets the result unchecked, null included; otherwise a failed
    // creation fails the test.
    if (error != nullptr)
        *error = err;
    else
        EXPECT_OK(err);
    return made != nullptr ? dynamic_cast<CWindowRenderer*>(made->findChild(CString("window-renderer"))) : nullptr;
}

std::vector<std::string> WindowTest::windowList() const
{
    std::vector<std::string> names;
    for (const CString& name : shared->getWindowList())
        names.push_back(name.toStdString());
    return names;
}

} // namespace zel::test
