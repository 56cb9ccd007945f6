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
#include <functional>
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

// A set the "file" setter decodes at once (deferring switched off since)
// is the newest: the file recorded before it is not decoded over it later.
TEST_F(EditorResources, ASetLoadedAtOnceReplacesTheFileRecordedBeforeIt)
{
    CEditorResources::startDeferring();
    const int32_t before = CEditorResources::pendingCount();
    CImageSetObject* setObject = makeSet("s", {{"file", set}});
    ASSERT_NE(setObject, nullptr);
    CEditorResources::stopDeferring();
    EXPECT_OK(setObject->setAttribute("file", CString::fromUtf8(other)));
    EXPECT_EQ(CEditorResources::pendingCount(), before);
    CEditorResources::loadAll(shared);
    ASSERT_NE(setObject->getImageSet(), nullptr);
    EXPECT_EQ(markOf(setObject->getImageSet()->getImage(5)), 5.0);
    EXPECT_EQ(setObject->getImageSet()->getImage(1), nullptr);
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

// A file that a worker of the decoding ahead opens and is then held
// reading: a pipe whose bytes never come. It lets the worker go (the read
// ends empty) when it is destroyed, or after 20 s, so that a getter that
// waits for the worker ends too.
class HeldFile {
public:
    explicit HeldFile(const std::string& path) : path_(path), link_(path + "-pipe")
    {
        if (mkfifo(path_.c_str(), 0600) != 0 || link(path_.c_str(), link_.c_str()) != 0)
            return;
        // A writer from the start: a reader's open returns, its read waits.
        writer_ = open(link_.c_str(), O_RDWR | O_CLOEXEC);
        if (writer_ < 0 || fstat(writer_, &pipe_) != 0)
            return;
        release_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; });
            close(writer_);
        });
    }
    ~HeldFile()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        if (release_.joinable())
            release_.join();
        std::remove(link_.c_str());
    }
    bool made() const { return release_.joinable(); }
    // Returns once a reader beside the writer has the pipe open.
    void waitForReader() const
    {
        while (descriptorsOnPipe() < 2)
            std::this_thread::yield();
    }

private:
    int descriptorsOnPipe() const
    {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            struct stat target {};
            count += stat(entry.path().c_str(), &target) == 0 && target.st_ino == pipe_.st_ino &&
                target.st_dev == pipe_.st_dev;
        }
        return count;
    }

    std::string path_;
    std::string link_;
    int writer_ = -1;
    struct stat pipe_ {};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread release_;
};

// The editor's thread, in its attach, meets an image set or a font that a
// worker of the decoding ahead is still decoding (off the processor on a
// busy machine): it decodes the resource itself rather than sleep until the
// worker is done, and the worker's decode, finishing later, is dropped
// without a word. The worker is held reading the resource's file; by the
// time the getter runs, the file of that name holds the resource.
TEST_F(EditorResources, TheThreadThatStartedTheDecodingAheadDoesNotWaitForAWorkersDecode)
{
    struct Case {
        const char* label;
        std::function<CObject*(const std::string& file)> make;
        std::function<std::string()> writeReady;
        // The resource the getter gives and the figure it holds (the set's
        // image mark, the font's height), or null.
        std::function<const void*(CObject*, double&)> get;
        double expected;
    };
    const Case cases[] = {
        {"image set",
         [&](const std::string& file) -> CObject* {
             return makeSet("heldSet", {{"file", file}});
         },
         [] {
             return writeSet("ready.is", {0, 1}, {{"A", 1}});
         },
         [](CObject* object, double& figure) -> const void* {
             const CImageSet* got = static_cast<CImageSetObject*>(object)->getImageSet();
             figure = got != nullptr ? markOf(got->getImage(1)) : -1.0;
             return got;
         },
         1.0},
        {"font",
         [&](const std::string& file) -> CObject* {
             CFontObject* made = nullptr;
             CError::release(makeFont("heldFont", {{"regular", {{"is-font-style", "true"}, {"file", file}}}}, made));
             return made;
         },
         [] { return writeFont("ready.fnt", 11.0); },
         [](CObject* object, double& figure) -> const void* {
             const CFont* got = static_cast<CFontObject*>(object)->getStyleFont(CFontObject::Style::kRegular);
             figure = got != nullptr ? got->height : -1.0;
             return got;
         },
         11.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string file = homePath(std::string("held-") + c.label);
        CEditorResources::startDeferring();
        const int32_t before = CEditorResources::pendingCount();
        LogCapture log;
        const void* got = nullptr;
        double figure = 0.0;
        CObject* object = nullptr;
        {
            HeldFile held(file);
            ASSERT_TRUE(held.made());
            object = c.make(file);
            ASSERT_NE(object, nullptr);
            CEditorResources::decodeAhead(shared);
            held.waitForReader();
            ASSERT_EQ(std::rename(c.writeReady().c_str(), file.c_str()), 0);
            got = c.get(object, figure);
        }
        CEditorResources::finishAhead();
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(figure, c.expected);
        double again = 0.0;
        EXPECT_EQ(c.get(object, again), got); // not replaced by the worker's
        EXPECT_EQ(CEditorResources::pendingCount(), before);
        for (const std::string& line : log.texts)
            EXPECT_EQ(line.find("held"), std::string::npos) << line;
        CObject::destroy(object);
    }
}

} // namespace
