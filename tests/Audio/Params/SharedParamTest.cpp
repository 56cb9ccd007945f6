// Shared parameters: a parameter mirrored into an application-data record
// (float parameters as their converter's text, string parameters as text,
// raw parameters as bytes), followed by every instance bound to the same
// record without anyone writing it back; and the definition object that
// declares them.
#include "Audio/ParamInstance.h"
#include "Audio/Params/CAudioParamSharedParam.h"
#include "Audio/Params/CAudioParamSharedStorage.h"
#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CSystem.h"

#include <optional>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Every write of one record, by sender.
class RecordWatcher : public CUpdateListener {
public:
    RecordWatcher(CAppData* store, const char* name) { CAppData::addListener(this, store, CString(name)); }
    ~RecordWatcher() override { CUpdateNotifier::addListener(this, nullptr, 0); }
    void update(const CUpdateRecord* record) override { senders.push_back(record ? record->sender : nullptr); }

    std::vector<const void*> senders;
};

class SharedParam : public ParamInstance {
protected:
    void SetUp() override
    {
        ParamInstance::SetUp();
        if (CAppData::local() == nullptr)
            CAppData::startup("Kestrelin", "Audio Plug-Ins", "ZDR-330");
        static const CCreatorRecord kClasses[] = {
            {"audio:param-shared-storage", &CAudioParamSharedStorage::create, &CObject::bindClass},
            {"", nullptr, nullptr},
        };
        registerMissingClasses(kClasses);
    }
    void TearDown() override
    {
        for (CObject* root : otherRoots)
            CObject::destroy(root);
        ParamInstance::TearDown();
    }

    // The instance's meter release time: 0 to 5000 ms, 750 ms by default,
    // read and written by the time converter (plain values in seconds).
    const CAudioParamInfo& releaseTime()
    {
        return define("meter-releasetime", {{"element-size", "1"},
                                            {"converter", "shared::audio.paramcvt.time"},
                                            {"min-values", "0"},
                                            {"max-values", "5000"},
                                            {"def-values", "750"},
                                            {"is-global", "true"}});
    }

    // Another instance root with its environment and collector.
    CAudioParamCollector* otherInstance(const char* rootName)
    {
        CObject* root = CObject::createPlain();
        root->makeRoot(nullptr);
        root->setAttribute(CString("full-name"), CString(rootName));
        otherRoots.push_back(root);
        CObject* made = nullptr;
        EXPECT_OK(create(root, "audio:audio-env", "audio-env", {}, &made));
        EXPECT_OK(create(root, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}, &made));
        return dynamic_cast<CAudioParamCollector*>(made);
    }

    // A parameter of `owner` bound to the local record `record`.
    CAudioParam* shared(CAudioParamCollector* owner, const char* name, const CAudioParamInfo& info,
                        const char* record)
    {
        CAudioParam* p = owner->getSharedParam(CString(name));
        p->setDefinition(info, nullptr, {});
        owner->addSharedParam(CString(name), CAppData::local(), CString(record));
        return p;
    }

    static double value(const CAudioParam* p) { return p->currentValues().value(0, 0, 0); }

    // The stream string of a "dstr" record, or "<absent>".
    static std::string storedText(const char* record)
    {
        CBuffer content;
        CAppData::local()->readData(CString(record), content, CAppData::kTypeString, false);
        if (content.isEmpty())
            return "<absent>";
        CMemoryReader reader(content.data(), content.size());
        CString text;
        EXPECT_OK(reader.readString(text));
        return text.toStdString();
    }

    static void writeText(const char* record, const char* text, const void* sender = nullptr)
    {
        CAppData::writeString(CAppData::local(), CString(record), CString(text), sender);
    }

    std::vector<CObject*> otherRoots;
};

TEST_F(SharedParam, WithoutARecordTheDefaultIsSetAtBindAndTheFirstChangeWritesIt)
{
    const CAudioParamInfo& info = releaseTime();
    CAudioParam* p = param("plugin.modMain.meter-releasetime", info);
    p->setValue(0, 0.3, nullptr, nullptr);

    collector->addSharedParam(p->getName(), CAppData::local(), CString("sp-first-write"));
    EXPECT_DOUBLE_EQ(value(p), 0.75);
    EXPECT_EQ(storedText("sp-first-write"), "<absent>"); // binding writes nothing

    RecordWatcher watcher(CAppData::local(), "sp-first-write");
    p->setValue(0, 1.25, nullptr, nullptr);
    EXPECT_EQ(storedText("sp-first-write"), "1250");
    p->setValue(0, 0.75, nullptr, nullptr);
    EXPECT_EQ(storedText("sp-first-write"), "750"); // text, not the bytes of a double
    EXPECT_EQ(watcher.senders.size(), 2u);
}

TEST_F(SharedParam, AnExistingRecordOverridesTheParameterAtBind)
{
    writeText("sp-existing", "1200");
    CAudioParam* p = shared(collector, "plugin.modMain.meter-releasetime", releaseTime(), "sp-existing");
    EXPECT_DOUBLE_EQ(value(p), 1.2);
    EXPECT_EQ(collector->sharedParamCount(), 1);
}

TEST_F(SharedParam, RecordWrittenElsewhereIsPulledAndUnreadableTextIsIgnored)
{
    CAudioParam* p = shared(collector, "plugin.modMain.meter-releasetime", releaseTime(), "sp-pull");
    NoticeRecorder& notices = record(p);

    writeText("sp-pull", "2000");
    EXPECT_DOUBLE_EQ(value(p), 2.0);
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_EQ(storedText("sp-pull"), "2000"); // not rewritten by the pull

    writeText("sp-pull", "fast");
    EXPECT_DOUBLE_EQ(value(p), 2.0);
    EXPECT_EQ(notices.notices.size(), 1u);

    writeText("sp-pull", "9000"); // clamped to the range
    EXPECT_DOUBLE_EQ(value(p), 5.0);
}

TEST_F(SharedParam, TwoInstancesFollowEachOtherAndNeitherWritesBack)
{
    const CAudioParamInfo& info = releaseTime();
    CAudioParamCollector* second = otherInstance("plugin2");
    ASSERT_NE(second, nullptr);
    CAudioParam* a = shared(collector, "plugin.modMain.meter-releasetime", info, "sp-two");
    CAudioParam* b = shared(second, "plugin.modMain.meter-releasetime", info, "sp-two");
    ASSERT_NE(a, b);
    RecordWatcher watcher(CAppData::local(), "sp-two");

    a->setValue(0, 0.5, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(value(b), 0.5);
    EXPECT_EQ(watcher.senders.size(), 1u);

    b->setValue(0, 3.0, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(value(a), 3.0);
    EXPECT_EQ(watcher.senders.size(), 2u);
    EXPECT_NE(watcher.senders[0], watcher.senders[1]);

    // The follower's change reaches its own audio side.
    second->applyChanges(*second->takeChanges());
    EXPECT_DOUBLE_EQ(b->audioValues().value(0, 0, 0), 3.0);
}

// A change the settings folder does not take (the record's lock file is
// blocked by a folder, which stops root too) does not hold: the parameter
// goes back to the stored value, the other instance never follows it, the
// record is not told of it, and the refusal is listed for the user.
TEST_F(SharedParam, AChangeTheFolderDoesNotTakeGoesBackToTheStoredValue)
{
    const CAudioParamInfo& info = releaseTime();
    CAudioParamCollector* second = otherInstance("plugin2");
    ASSERT_NE(second, nullptr);
    CAudioParam* a = shared(collector, "plugin.modMain.meter-releasetime", info, "sp-refused");
    CAudioParam* b = shared(second, "plugin.modMain.meter-releasetime", info, "sp-refused");
    a->setValue(0, 0.5, nullptr, nullptr);
    ASSERT_DOUBLE_EQ(value(b), 0.5);
    const std::string stored = storedText("sp-refused");
    for (CAppData::CRefused& r : CAppData::local()->takeRefused())
        CError::release(r.error);

    const CString lock = CString::concat(CAppData::local()->getPrimaryFolder(), CString("sp-refused.lock"));
    CSystem::removeFile(lock);
    ASSERT_TRUE(CSystem::makeFolders(CString::concat(lock, CString("/"))));
    RecordWatcher watcher(CAppData::local(), "sp-refused");
    a->setValue(0, 3.0, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(value(a), 0.5) << "the change that was not stored holds";
    EXPECT_DOUBLE_EQ(value(b), 0.5);
    EXPECT_TRUE(watcher.senders.empty());
    EXPECT_EQ(storedText("sp-refused"), stored);
    std::vector<CAppData::CRefused> refused = CAppData::local()->takeRefused();
    EXPECT_EQ(refused.size(), 1u);
    for (CAppData::CRefused& r : refused)
        CError::release(r.error);

    ASSERT_TRUE(CSystem::removeFolder(lock));
    a->setValue(0, 3.0, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(value(a), 3.0);
    EXPECT_DOUBLE_EQ(value(b), 3.0);
}

// Whoever hears of a parameter's changes (the editor's side among them)
// hears last of the value that holds: a refused change's way back comes
// after the change itself, whatever the listeners' order (they are told in
// the order of their addresses: one in static storage lies below the
// shared parameter's, one on the stack above it).
TEST_F(SharedParam, EveryListenerHearsTheStoredValueLastAfterARefusedChange)
{
    CAudioParam* a = shared(collector, "plugin.modMain.meter-releasetime", releaseTime(), "sp-heard");
    a->setValue(0, 0.5, nullptr, nullptr);
    ASSERT_EQ(storedText("sp-heard"), "500");
    static std::optional<NoticeRecorder> below;
    below.emplace(collector, a);
    NoticeRecorder above(collector, a);

    const CString lock = CString::concat(CAppData::local()->getPrimaryFolder(), CString("sp-heard.lock"));
    CSystem::removeFile(lock);
    ASSERT_TRUE(CSystem::makeFolders(CString::concat(lock, CString("/"))));
    a->setValue(0, 3.0, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(value(a), 0.5);
    for (const NoticeRecorder* heard : {&*below, &above}) {
        SCOPED_TRACE(heard == &above ? "above" : "below");
        ASSERT_FALSE(heard->notices.empty());
        ASSERT_FALSE(heard->notices.back().values.empty());
        EXPECT_DOUBLE_EQ(heard->notices.back().values[0], 0.5) << "the refused value was heard last";
    }
    below.reset();
    ASSERT_TRUE(CSystem::removeFolder(lock));
    for (CAppData::CRefused& r : CAppData::local()->takeRefused())
        CError::release(r.error);
}

// The changes of one update section (a preset of several shared
// parameters) are stored whole or not at all: with one record that cannot
// be read, the other record stays as it was, both parameters go back, and
// the user hears of one refused change.
TEST_F(SharedParam, TheChangesOfOneSectionAreStoredWholeOrNotAtAll)
{
    const CAudioParamInfo& rms = define("meter-rmstime", {{"element-size", "1"},
                                                          {"converter", "shared::audio.paramcvt.time"},
                                                          {"min-values", "0"},
                                                          {"max-values", "5000"},
                                                          {"def-values", "300"},
                                                          {"is-global", "true"}});
    CAudioParam* a = shared(collector, "plugin.modMain.meter-releasetime", releaseTime(), "sp-whole-a");
    CAudioParam* b = shared(collector, "plugin.modMain.meter-rmstime", rms, "sp-whole-b");
    a->setValue(0, 0.5, nullptr, nullptr);
    b->setValue(0, 1.0, nullptr, nullptr);
    ASSERT_EQ(storedText("sp-whole-a"), "500");
    ASSERT_EQ(storedText("sp-whole-b"), "1000");
    for (CAppData::CRefused& r : CAppData::local()->takeRefused())
        CError::release(r.error);

    // b's record file becomes a folder: it cannot be read, nor replaced.
    const CString record = CString::concat(CAppData::local()->getPrimaryFolder(), CString("sp-whole-b"));
    ASSERT_TRUE(CSystem::removeFile(record));
    ASSERT_TRUE(CSystem::makeFolders(CString::concat(record, CString("/"))));
    RecordWatcher watcher(CAppData::local(), "sp-whole-a");
    collector->enterHold();
    a->setValue(0, 3.0, nullptr, nullptr);
    b->setValue(0, 4.0, nullptr, nullptr);
    collector->leaveUpdate(CAudioUpdateKind::hold);

    EXPECT_DOUBLE_EQ(value(a), 0.5) << "half of a refused change holds";
    EXPECT_DOUBLE_EQ(value(b), 1.0);
    EXPECT_TRUE(watcher.senders.empty()) << "half of a refused change was stored";
    CBuffer content;
    CAppData::local()->readData(CString("sp-whole-a"), content, CAppData::kTypeString, /*reload=*/true);
    EXPECT_EQ(storedText("sp-whole-a"), "500");
    std::vector<CAppData::CRefused> refused = CAppData::local()->takeRefused();
    EXPECT_EQ(refused.size(), 1u) << "the refused change was not listed once";
    for (CAppData::CRefused& r : refused)
        CError::release(r.error);
    EXPECT_TRUE(CAppData::local()->takeUnreadable().empty()) << "said twice";
    ASSERT_TRUE(CSystem::removeFolder(record));
}

TEST_F(SharedParam, AnInstanceThatIsGoneNoLongerFollows)
{
    const CAudioParamInfo& info = releaseTime();
    CAudioParamCollector* second = otherInstance("plugin2");
    CAudioParam* a = shared(collector, "plugin.modMain.meter-releasetime", info, "sp-gone");
    shared(second, "plugin.modMain.meter-releasetime", info, "sp-gone");
    CObject::destroy(otherRoots.back());
    otherRoots.pop_back();

    a->setValue(0, 0.25, nullptr, nullptr);
    EXPECT_EQ(storedText("sp-gone"), "250");
}

TEST_F(SharedParam, AChangeOfAnyGroupWritesGroupZeroElementZero)
{
    const CAudioParamInfo& info = defineFloat("levels", "10;20");
    CAudioParam* p = shared(collector, "plugin.levels", info, "sp-groups");
    p->setValue(1, 42.0, nullptr, nullptr);
    EXPECT_EQ(storedText("sp-groups"), "10.00");
    p->setValue(0, 12.5, nullptr, nullptr);
    EXPECT_EQ(storedText("sp-groups"), "12.50");
}

TEST_F(SharedParam, StringParametersKeepTheirText)
{
    const CAudioParamInfo& info = defineString("mode-name", "Dark");
    CAudioParam* p = shared(collector, "plugin.uicolor-params.mode-name", info, "sp-string");
    EXPECT_EQ(p->getString(0, 0).toStdString(), "Dark");
    EXPECT_EQ(storedText("sp-string"), "<absent>");

    p->setString(0, 0, CString("Light"), nullptr, nullptr, {});
    EXPECT_EQ(storedText("sp-string"), "Light");
    writeText("sp-string", "Contrast");
    EXPECT_EQ(p->getString(0, 0).toStdString(), "Contrast");
}

TEST_F(SharedParam, RawParametersKeepTheirBytes)
{
    const CAudioParamInfo& info = define("palette", {{"element-size", "1"},
                                                     {"data-type", "raw"},
                                                     {"converter", "shared::audio.paramcvt.text"},
                                                     {"def-values", "-"}});
    CAudioParam* p = shared(collector, "plugin.uicolor-params.palette", info, "sp-raw");
    CBuffer bytes("\x01\x02\x00\x03", 4);
    p->setRaw(0, 0, bytes, nullptr, nullptr, {});

    CBuffer stored;
    CAppData::local()->readData(CString("sp-raw"), stored, CAppData::kTypeData, false);
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.data()), 4), std::string("\x01\x02\x00\x03", 4));

    // a second instance takes the bytes at bind
    CAudioParamCollector* second = otherInstance("plugin2");
    CAudioParam* b = shared(second, "plugin.uicolor-params.palette", info, "sp-raw");
    const CAudioParamStorage& values = b->currentValues();
    EXPECT_EQ(values.dataItems().getRaw(values.itemId(0, 0)).size(), 4u);
}

TEST_F(SharedParam, StorageDefinitionChecksItsAttributes)
{
    struct Case {
        Attrs attrs;
        const char* error; // null: accepted
        CAppData* store;
    } cases[] = {
        {{{"param", "mode"}, {"data-name", "m"}, {"storage-type", "local"}}, nullptr, CAppData::local()},
        {{{"param", "mode"}, {"data-name", "m"}, {"storage-type", "group"}}, nullptr, CAppData::group()},
        {{{"param", "mode"}, {"data-name", "m"}, {"storage-type", "global"}}, nullptr, CAppData::global()},
        {{{"param", "mode"}, {"data-name", "m"}}, "Invalid storage type \"\" specified.", nullptr},
        {{{"param", "mode"}, {"data-name", "m"}, {"storage-type", "Local"}},
         "Invalid storage type \"Local\" specified.", nullptr},
        {{{"data-name", "m"}, {"storage-type", "local"}}, "Invalid parameter name specified.", nullptr},
        {{{"param", "mode"}, {"storage-type", "local"}}, "Invalid shared data name specified.", nullptr},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i);
        CObject* made = nullptr;
        CError* error = create(params, "audio:param-shared-storage", ("storage" + std::to_string(i++)).c_str(),
                               c.attrs, &made);
        if (c.error != nullptr) {
            EXPECT_ERROR(error, c.error);
            continue;
        }
        ASSERT_OK(error);
        auto* def = dynamic_cast<CAudioParamSharedStorage*>(made);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->getStore(), c.store);
        EXPECT_EQ(def->getParamName().toStdString(), "mode");
        EXPECT_EQ(def->getDataName().toStdString(), "m");
    }
}

} // namespace
