// The editor resources decoding ahead on workers, run under ThreadSanitizer,
// round after round. With deferring on, a tree like the shared one records
// many image sets and a few fonts (files this program writes first); then
// `decodeAhead` starts their decoding on workers while the main thread and a
// render worker call the getters in opposite orders, and the main thread
// gives one set and one font style in code (before the getters, while that
// font's or set's decoding is on its way, after the fonts or among the sets,
// by round) before `finishAhead`.
//
// Each getter must see the resource its object's file holds, both threads
// the same one, the resources given in code must hold, every object must be
// decoded and the pending count back where it was. The last line tells how
// often the replacements met a decoding on its way.
//
// Exit code 0 when every check holds; ThreadSanitizer's own reports fail the
// run through its exit code.

#include "Core/CError.h"
#include "Core/CWorkerThreadPool.h"
#include "Graphics/CFont.h"
#include "Graphics/CImageSet.h"
#include "UI/Resources/CEditorResources.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

#include "ResourceTree.h"
#include "TreeChecks.h"

#include <barrier>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace zel;
using namespace zel::tsan;

namespace {

// What the main thread gives in code.
constexpr double kMadeMark = 7.0;
constexpr double kMadeHeight = 3.0;

constexpr CFontObject::Style kRegular = CFontObject::Style::kRegular;
constexpr CFontObject::Style kBold = CFontObject::Style::kBold;
// A style no font file gives: its getter falls back to the regular font.
constexpr CFontObject::Style kAbsent = CFontObject::Style::kItalic;

// When the main thread gives its set and font style in code, by round:
// before its getters, as soon as the font's or the set's decoding is on its
// way, after the fonts, or among the sets.
enum class ReplaceAt { kFirst, kFontOnItsWay, kSetOnItsWay, kAfterFonts, kAmongSets };
constexpr int kReplacePlaces = 5;
constexpr int kRounds = kReplacePlaces * 4;

// What one thread's getters gave; null (and -1) where it did not ask.
struct CSeen {
    std::vector<const CImageSet*> sets = std::vector<const CImageSet*>(kSets, nullptr);
    std::vector<double> marks = std::vector<double>(kSets, -1.0);
    std::vector<const CFont*> regular = std::vector<const CFont*>(kFonts, nullptr);
    std::vector<const CFont*> bold = std::vector<const CFont*>(kFonts, nullptr);
    std::vector<double> heights = std::vector<double>(kFonts, -1.0);
};

void getSet(const CRoundTree& tree, int i, CSeen& seen)
{
    const CImageSet* set = tree.sets[size_t(i)]->getImageSet();
    seen.sets[size_t(i)] = set;
    seen.marks[size_t(i)] = setMark(set);
}

// The regular font through the fallback of a style no file gives, and the
// bold one unless `skipBold`.
void getFont(const CRoundTree& tree, int k, bool skipBold, CSeen& seen)
{
    const CFontObject* font = tree.fonts[size_t(k)];
    const CFont* regular = font->getFont(kAbsent);
    seen.regular[size_t(k)] = regular;
    seen.heights[size_t(k)] = fontHeight(regular);
    if (!skipBold)
        seen.bold[size_t(k)] = font->getStyleFont(kBold);
}

// Compares what a thread saw with the objects once all is decoded. The
// replaced set and bold style were given in code and are checked apart.
void checkSeen(const CRoundTree& tree, const CSeen& seen, int replacedSet, int replacedFont, const char* who, int round)
{
    const std::string prefix = std::string(who) + ": ";
    for (int i = 0; i < kSets; ++i) {
        if (i == replacedSet)
            continue;
        const CImageSetObject* object = tree.sets[size_t(i)];
        const std::string set = prefix + "set " + std::to_string(i) + ": ";
        check(seen.sets[size_t(i)] != nullptr && seen.sets[size_t(i)] == object->getImageSet(),
              (set + "the set the object holds").c_str(), round);
        check(seen.marks[size_t(i)] == kSetMarkBase + tree.setFiles[size_t(i)], (set + "its file's image").c_str(),
              round);
    }
    for (int k = 0; k < kFonts; ++k) {
        const CFontObject* object = tree.fonts[size_t(k)];
        const std::string font = prefix + "font " + std::to_string(k) + ": ";
        check(seen.regular[size_t(k)] != nullptr && seen.regular[size_t(k)] == object->getStyleFont(kRegular),
              (font + "the regular font the object holds").c_str(), round);
        check(seen.heights[size_t(k)] == kFontHeightBase + tree.regularFiles[size_t(k)],
              (font + "its file's height").c_str(), round);
        if (k != replacedFont)
            check(seen.bold[size_t(k)] != nullptr && seen.bold[size_t(k)] == object->getStyleFont(kBold) &&
                      fontHeight(seen.bold[size_t(k)]) == kFontHeightBase + tree.boldFiles[size_t(k)],
                  (font + "the bold font the object holds").c_str(), round);
    }
}

// Waits until the decoding of a deferred object has begun: true when it is
// then on its way (it has taken the files it recorded, so none are left to
// count, and is not done), false when it is already done.
template<typename Object> bool awaitDecodingBegun(const Object* object)
{
    while (object->isDeferred()) {
        if (object->deferredBytes() == 0)
            return object->isDeferred();
        std::this_thread::yield();
    }
    return false;
}

// The rounds whose replacement on its way met the decoding on its way.
struct CMetOnItsWay {
    int fonts = 0;
    int sets = 0;
};

// A render worker that runs one piece of work a round, from `begin` until
// `end`, on the same thread throughout: no thread starts while the decoding
// runs.
class CRenderWorker {
public:
    CRenderWorker()
        : thread_([this] {
              for (;;) {
                  start_.arrive_and_wait();
                  if (stop_)
                      return;
                  work_();
                  done_.arrive_and_wait();
              }
          })
    {
    }
    ~CRenderWorker()
    {
        stop_ = true;
        start_.arrive_and_wait();
        thread_.join();
    }
    CRenderWorker(const CRenderWorker&) = delete;
    CRenderWorker& operator=(const CRenderWorker&) = delete;

    void begin(std::function<void()> work)
    {
        work_ = std::move(work);
        start_.arrive_and_wait();
    }
    void end() { done_.arrive_and_wait(); }

private:
    std::function<void()> work_;
    std::barrier<> start_{2}, done_{2};
    bool stop_ = false;
    std::thread thread_;
};

void runRound(const CTempFolder& folder, int round, CRenderWorker& renderWorker, CMetOnItsWay& met)
{
    const auto replaceAt = ReplaceAt(round % kReplacePlaces);
    // The set of the big file, decoded first after the fonts. Waiting for a
    // font, the main thread waits for the last: the workers begin it when a
    // first one ends.
    const int replacedSet = (round * 7 + 3) % kSets;
    const int replacedFont = replaceAt == ReplaceAt::kFontOnItsWay ? kFonts - 1 : round % kFonts;
    const int32_t before = CEditorResources::pendingCount();
    CRoundTree tree;
    if (!tree.make(folder, round, replacedSet)) {
        check(false, "the round's tree is made", round);
        tree.destroy();
        return;
    }
    check(CEditorResources::pendingCount() == before + kSets + kFonts, "every object recorded its files", round);

    CImageSet* madeSet = new CImageSet();
    madeSet->setImage(kMarkedImage, markedImage(kMadeMark, 1));
    CFont* madeFont = new CFont();
    madeFont->height = kMadeHeight;
    CSeen mainSeen, workerSeen;

    CEditorResources::decodeAhead(tree.root);
    // The render worker: the sets backwards from its own place, then the
    // fonts backwards; never the set or the style the main thread replaces
    // (that deletes what it had, as the main thread does only between paints).
    renderWorker.begin([&] {
        for (int n = 0; n < kSets; ++n) {
            const int i = (kSets - 1 - n + round) % kSets;
            if (i != replacedSet)
                getSet(tree, i, workerSeen);
        }
        for (int k = kFonts - 1; k >= 0; --k)
            getFont(tree, k, k == replacedFont, workerSeen);
    });

    // The main thread, as it builds the editor's tree: the fonts, then the
    // sets in tree order from its own place.
    auto replaceSet = [&] { tree.sets[size_t(replacedSet)]->setImageSet(madeSet); };
    auto replaceFont = [&] { tree.fonts[size_t(replacedFont)]->setStyleFont(kBold, madeFont); };
    switch (replaceAt) {
    case ReplaceAt::kFirst:
        replaceSet();
        replaceFont();
        break;
    case ReplaceAt::kFontOnItsWay:
        met.fonts += awaitDecodingBegun(tree.fonts[size_t(replacedFont)]) ? 1 : 0;
        replaceFont();
        replaceSet();
        break;
    case ReplaceAt::kSetOnItsWay:
        met.sets += awaitDecodingBegun(tree.sets[size_t(replacedSet)]) ? 1 : 0;
        replaceSet();
        replaceFont();
        break;
    case ReplaceAt::kAfterFonts:
    case ReplaceAt::kAmongSets:
        break;
    }
    for (int k = 0; k < kFonts; ++k)
        getFont(tree, k, false, mainSeen);
    if (replaceAt == ReplaceAt::kAfterFonts) {
        replaceSet();
        replaceFont();
    }
    for (int n = 0; n < kSets; ++n) {
        if (replaceAt == ReplaceAt::kAmongSets && n == kSets / 2) {
            replaceSet();
            replaceFont();
        }
        getSet(tree, (n + round * 5) % kSets, mainSeen);
    }
    CEditorResources::finishAhead();
    renderWorker.end();

    for (int i = 0; i < kSets; ++i)
        check(!tree.sets[size_t(i)]->isDeferred(), "every set decoded", round);
    for (int k = 0; k < kFonts; ++k)
        check(!tree.fonts[size_t(k)]->isDeferred(), "every font decoded", round);
    check(CEditorResources::pendingCount() == before, "the pending count back where it was", round);
    checkSeen(tree, mainSeen, replacedSet, replacedFont, "main thread", round);
    checkSeen(tree, workerSeen, replacedSet, replacedFont, "render worker", round);
    const CImageSetObject* replaced = tree.sets[size_t(replacedSet)];
    check(replaced->getImageSet() == madeSet && setMark(replaced->getImageSet()) == kMadeMark,
          "the set given in code holds", round);
    check(tree.fonts[size_t(replacedFont)]->getStyleFont(kBold) == madeFont && fontHeight(madeFont) == kMadeHeight,
          "the font style given in code holds", round);
    if (replaceAt != ReplaceAt::kAfterFonts && replaceAt != ReplaceAt::kAmongSets) {
        // Given before the main thread's getters, which then find them.
        check(mainSeen.sets[size_t(replacedSet)] == madeSet, "the main thread saw the set it gave", round);
        check(mainSeen.bold[size_t(replacedFont)] == madeFont, "the main thread saw the font it gave", round);
    }
    tree.destroy();
    check(CEditorResources::pendingCount() == before, "the pending count after the tree goes", round);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = roundsToRun(argc, argv, kRounds);
    CError::logAndRelease(CClassRegistry::instance().registerCreators(kResourceClasses));
    CTempFolder folder;
    if (!folder.made()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    if (!writeFiles(folder))
        return 1;
    CEditorResources::startDeferring();
    CMetOnItsWay met;
    {
        CRenderWorker renderWorker;
        for (int round = 0; round < rounds; ++round)
            runRound(folder, round, renderWorker, met);
    }
    CEditorResources::stopDeferring();
    CWorkerThreadPool::deleteIdleWorkers();
    if (failures > 0)
        return 1;
    std::printf("resource threads: every check held over %d rounds (a decoding on its way met by the font "
                "replaced %d times, by the set %d times, in %d rounds)\n",
                rounds, met.fonts, met.sets, rounds / kReplacePlaces);
    return 0;
}
