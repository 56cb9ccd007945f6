// The attach and the decoding of the editor's image sets ahead of it: the
// attach's end does not wait for a set that a worker is still decoding and
// that no view of the tree has asked for.
#include "Core/CObject.h"
#include "Graphics/CImageSet.h"
#include "UI/Resources/CEditorResources.h"
#include "UI/Resources/CImageSetObject.h"
#include "VST/EditorFixture.h"
#include "support/ClassRegistration.h"
#include "support/HeadlessEditor.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Steinberg;
using namespace zel;
using namespace zel::test;

namespace {

const CCreatorRecord kSetClass[] = {
    {CImageSetObject::kTag, &CImageSetObject::create, &CImageSetObject::bindClass},
};

// An image set's file that is a pipe the test holds open: a decoding of it
// reads until the test writes the set's bytes (`feed`), or at the latest
// after kLongest, so that a wait for it cannot hang the test. The writing
// end stays open until the end: a reader never waits for a writer.
class HeldSetFile {
public:
    static constexpr auto kLongest = std::chrono::seconds(20);

    HeldSetFile()
    {
        folder_ = std::filesystem::temp_directory_path() / ("held-set-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        const std::string written = (folder_ / "written.is").string();
        CImageSet set;
        EXPECT_OK(set.save(zel::CString::fromUtf8(written)));
        std::ifstream in(written, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), {});
        path = (folder_ / "held.is").string();
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        // Read and write: the open does not wait for a reader.
        fd_ = ::open(path.c_str(), O_RDWR);
        EXPECT_GE(fd_, 0);
        feeder_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            condition_.wait_for(lock, kLongest, [this] { return release_; });
            fed = true;
            EXPECT_EQ(::write(fd_, bytes_.data(), bytes_.size()), ssize_t(bytes_.size()));
        });
    }
    ~HeldSetFile()
    {
        feed();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        ::close(fd_);
    }
    void feed()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            release_ = true;
        }
        condition_.notify_all();
        if (feeder_.joinable())
            feeder_.join();
    }

    std::string path;
    std::atomic<bool> fed{false};

private:
    std::filesystem::path folder_;
    std::string bytes_;
    int fd_ = -1;
    std::mutex mutex_;
    std::condition_variable condition_;
    bool release_ = false;
    std::thread feeder_;
};

TEST_F(EditorTest, TheAttachDoesNotWaitForASetNoViewAskedFor)
{
    registerMissingClasses(kSetClass);
    // The fixture's view started the decoding of what the module deferred;
    // its end collects that, so that the attach's start finds the held set.
    view->release();
    view = nullptr;
    const bool wasDeferring = CEditorResources::isDeferring();
    CEditorResources::startDeferring();
    const int32_t pendingBefore = CEditorResources::pendingCount();
    HeldSetFile file;
    CObject* object = nullptr;
    ASSERT_OK(CObject::getSharedObject()->addChild(&object, zel::CString(CImageSetObject::kTag),
                                                   zel::CString("held-set"), false));
    auto* setObject = dynamic_cast<CImageSetObject*>(object);
    ASSERT_NE(setObject, nullptr);
    ASSERT_OK(setObject->setAttribute(zel::CString("file"), zel::CString::fromUtf8(file.path)));
    ASSERT_TRUE(setObject->isDeferred());

    HeadlessEditor harness(desktop, effect->getRoot());
    ASSERT_OK(harness.attach());
    // The set's decoding, started by the attach, waits on its file; the
    // attach returned without it.
    EXPECT_FALSE(file.fed.load());
    EXPECT_TRUE(harness.attached());
    file.feed();
    harness.detach();
    // The decoding went on past the attach, and the detach collected it.
    EXPECT_FALSE(setObject->isDeferred());
    EXPECT_NE(setObject->getImageSet(), nullptr);
    EXPECT_EQ(CEditorResources::pendingCount(), pendingBefore);
    CObject::destroy(setObject);
    if (!wasDeferring)
        CEditorResources::stopDeferring();
}

} // namespace
