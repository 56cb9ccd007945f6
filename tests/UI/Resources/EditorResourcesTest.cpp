// Deferred decoding of fonts and image sets: while the product defers its
// editor resources, the objects' setters only record their files; the
// editor's attach (loadAll) or the first getter decodes them.

#include "Core/CWorkerThreadPool.h"
#include "Graphics/CFont.h"
#include "UI/Resources/CEditorResources.h"
#include "UI/Resources/ResourceFixture.h"
#include "support/LogCapture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zel;
using namespace zel::test;

namespace {

class EditorResources : public ResourceObjectTest {
protected:
    void SetUp() override
    {
        ResourceObjectTest::SetUp();
        wasDeferring_ = CEditorResources::isDeferring();
        set = writeSet("set.is", {0, 1}, {{"A", 1}});
        other = writeSet("other.is", {5}, {{"A", 5}});
        font = writeFont("font.fnt", 11.0);
    }
    void TearDown() override
    {
        if (wasDeferring_)
            CEditorResources::startDeferring();
        else
            CEditorResources::stopDeferring();
        ResourceObjectTest::TearDown();
    }

    std::string set;
    std::string other;
    std::string font;

private:
    bool wasDeferring_ = false;
};

TEST_F(EditorResources, DeferredFontsAndSetsAreDecodedByTheEditorsLoad)
{
    CEditorResources::startDeferring();
    const int32_t before = CEditorResources::pendingCount();
    CImageSetObject* setObject = makeSet("s", {{"file", set}});
    ASSERT_NE(setObject, nullptr);
    CFontObject* fontObject = nullptr;
    ASSERT_OK(makeFont("f", {{"regular", {{"is-font-style", "true"}, {"file", font}}}}, fontObject));
    EXPECT_EQ(CEditorResources::pendingCount(), before + 2);

    CEditorResources::loadAll(shared);
    EXPECT_EQ(CEditorResources::pendingCount(), before);
    ASSERT_NE(setObject->getImageSet(), nullptr);
    EXPECT_EQ(markOf(setObject->getImageSet()->getImage(1)), 1.0);
    ASSERT_NE(fontObject->getStyleFont(CFontObject::Style::kRegular), nullptr);
    EXPECT_EQ(fontObject->getStyleFont(CFontObject::Style::kRegular)->height, 11.0);
}

TEST_F(EditorResources, AGetterDecodesItsOwnObjectOnFirstUse)
{
    CEditorResources::startDeferring();
    const int32_t before = CEditorResources::pendingCount();
    CImageSetObject* setObject = makeSet("s", {{"file", set}});
    ASSERT_NE(setObject, nullptr);
    EXPECT_EQ(markOf(CImageSetObject::findImage(CString("s"), CString("A"), false)), 1.0);
    EXPECT_EQ(CEditorResources::pendingCount(), before);
    // the font's fallback to its regular style decodes too
    CFontObject* fontObject = nullptr;
    ASSERT_OK(makeFont("f", {{"regular", {{"is-font-style", "true"}, {"file", font}}}}, fontObject));
    ASSERT_NE(fontObject->getFont(CFontObject::Style::kBold), nullptr);
    EXPECT_EQ(CEditorResources::pendingCount(), before);
}

TEST_F(EditorResources, AFailedDeferredLoadIsLoggedAndKeepsWhatWasThere)
{
    CImageSetObject* setObject = makeSet("s", {{"file", set}}); // decoded at once
    ASSERT_NE(setObject, nullptr);
    CImageSet* loaded = setObject->getImageSet();
    ASSERT_NE(loaded, nullptr);

    CEditorResources::startDeferring();
    // the setter cannot know yet: the failure comes with the decoding
    EXPECT_OK(setObject->setAttribute("file", CString::fromUtf8(writeTruncated("broken.is", other))));
    CFontObject* fontObject = nullptr;
    ASSERT_OK(makeFont("f", {{"regular", {{"is-font-style", "true"}, {"file", homePath("missing.fnt")}}}},
                       fontObject));
    LogCapture log;
    CEditorResources::loadAll(shared);
    EXPECT_EQ(setObject->getImageSet(), loaded);
    EXPECT_EQ(fontObject->getFont(CFontObject::Style::kRegular), nullptr);
    int named = 0;
    for (const std::string& line : log.texts)
        named += line.find(setObject->getFullName().toStdString()) != std::string::npos ||
                 line.find(fontObject->getFullName().toStdString()) != std::string::npos;
    EXPECT_GE(named, 2) << ::testing::PrintToString(log.texts);
}

TEST_F(EditorResources, ObjectsGoneOrReplacedBeforeTheirLoadLeaveNothingPending)
{
    CEditorResources::startDeferring();
    const int32_t before = CEditorResources::pendingCount();
    CImageSetObject* gone = makeSet("gone", {{"file", set}});
    ASSERT_NE(gone, nullptr);
    CObject::destroy(gone);
    CImageSetObject* replaced = makeSet("replaced", {{"file", set}});
    ASSERT_NE(replaced, nullptr);
    auto* made = new CImageSet();
    made->setImage(7, markedImage(7));
    replaced->setImageSet(made);
    EXPECT_EQ(CEditorResources::pendingCount(), before);
    CEditorResources::loadAll(shared);
    EXPECT_EQ(replaced->getImageSet(), made); // not overwritten by the recorded file
}

TEST_F(EditorResources, AGetterMeetingTheDecodingAheadGetsItsResourceAndNothingStaysPending)
{
    // Many objects, so that the workers, this thread and a render worker's
    // getters meet on the same ones in both orders.
    constexpr int kSets = 24;
    CEditorResources::startDeferring();
    const int32_t before = CEditorResources::pendingCount();
    std::vector<CImageSetObject*> sets;
    for (int i = 0; i < kSets; ++i) {
        const std::string name = "s" + std::to_string(i);
        sets.push_back(makeSet(name.c_str(), {{"file", i % 2 == 0 ? set : other}}));
        ASSERT_NE(sets.back(), nullptr);
    }
    CFontObject* fontObject = nullptr;
    ASSERT_OK(makeFont("f", {{"regular", {{"is-font-style", "true"}, {"file", font}}}}, fontObject));
    CFontObject* given = nullptr;
    ASSERT_OK(makeFont("g", {{"regular", {{"is-font-style", "true"}, {"file", font}}}}, given));
    EXPECT_EQ(CEditorResources::pendingCount(), before + kSets + 2);

    CEditorResources::decodeAhead(shared);
    std::vector<double> seenThere(kSets, 0.0);
    std::thread renderWorker([&] {
        for (int i = kSets - 1; i >= 0; --i)
            seenThere[size_t(i)] = markOf(sets[size_t(i)]->getImageSet()->getImage(i % 2 == 0 ? 1 : 5));
    });
    for (int i = 0; i < kSets; ++i)
        EXPECT_EQ(markOf(sets[size_t(i)]->getImageSet()->getImage(i % 2 == 0 ? 1 : 5)), i % 2 == 0 ? 1.0 : 5.0)
            << i;
    // A font given in code while the decoding is on its way holds.
    auto* made = new CFont();
    made->height = 3.0;
    given->setStyleFont(CFontObject::Style::kRegular, made);
    ASSERT_NE(fontObject->getFont(CFontObject::Style::kRegular), nullptr);
    EXPECT_EQ(fontObject->getFont(CFontObject::Style::kRegular)->height, 11.0);
    renderWorker.join();
    CEditorResources::finishAhead();

    for (int i = 0; i < kSets; ++i)
        EXPECT_EQ(seenThere[size_t(i)], i % 2 == 0 ? 1.0 : 5.0) << i;
    EXPECT_EQ(given->getStyleFont(CFontObject::Style::kRegular), made);
    EXPECT_EQ(CEditorResources::pendingCount(), before);
    // Nothing deferred: no decoding starts, no worker is asked.
    const uint64_t tasks = CWorkerThreadPool::tasksAdded();
    CEditorResources::decodeAhead(shared);
    CEditorResources::finishAhead();
    EXPECT_EQ(CWorkerThreadPool::tasksAdded(), tasks);
}

// The editor's thread, in its attach, meets an image set a worker of the
// decoding ahead is still decoding (off the processor on a busy machine): it
// decodes the set itself rather than sleep until the worker is done, and the
// worker's decode, finishing later, is dropped without a word. The worker
// is held reading the set's file, a pipe that holds back its bytes; the
// file the getter finds by the same name by then holds the set.
TEST_F(EditorResources, TheThreadThatStartedTheDecodingAheadDoesNotWaitForAWorkersDecodeOfItsSet)
{
    const std::string held = homePath("held.is");
    const std::string pipeLink = homePath("held-pipe");
    ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
    ASSERT_EQ(link(held.c_str(), pipeLink.c_str()), 0);
    // A writer from the start: the worker's open returns, its read waits.
    const int writer = open(pipeLink.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    CEditorResources::startDeferring();
    const int32_t before = CEditorResources::pendingCount();
    CImageSetObject* setObject = makeSet("held", {{"file", held}});
    ASSERT_NE(setObject, nullptr);

    // Whatever happens below, the worker is let go in the end (a getter
    // that waited for it, as before, finds no set then).
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::thread release([&] {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return done; });
        close(writer);
    });
    LogCapture log;
    CEditorResources::decodeAhead(shared);
    // The worker has the pipe open: it is reading the set, its decoding
    // under way. Two descriptors name it then, the writer's and the worker's.
    struct stat pipe {};
    ASSERT_EQ(fstat(writer, &pipe), 0);
    auto openOnPipe = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            struct stat target {};
            count += stat(entry.path().c_str(), &target) == 0 && target.st_ino == pipe.st_ino &&
                target.st_dev == pipe.st_dev;
        }
        return count;
    };
    while (openOnPipe() < 2)
        std::this_thread::yield();
    ASSERT_EQ(std::rename(writeSet("ready.is", {0, 1}, {{"A", 1}}).c_str(), held.c_str()), 0);

    const CImageSet* got = setObject->getImageSet();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    changed.notify_all();
    release.join();
    CEditorResources::finishAhead();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(markOf(got->getImage(1)), 1.0);
    EXPECT_EQ(setObject->getImageSet(), got); // not replaced by the worker's
    EXPECT_EQ(CEditorResources::pendingCount(), before);
    for (const std::string& line : log.texts)
        EXPECT_EQ(line.find("held"), std::string::npos) << line;
    std::remove(pipeLink.c_str());
}

} // namespace
