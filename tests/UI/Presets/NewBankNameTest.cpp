// The name typed into a new bank while another process changes the library
// (a store of its own over the same folder): it stays with the bank the user
// made, whatever the other process adds and names meanwhile; a new bank
// whose edit ends without a new name is stored as it was made.

#include "PresetEditFixture.h"

#include "UI/Presets/CBankListEdit.h"
#include "UI/Views/CViewCommand.h"

#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zel::test {
namespace {

using Kind = CBankListEdit::Kind;

class NewBankNameTest : public PresetEditTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kViewCommandClasses);
        PresetEditTest::SetUp();
        other_ = otherProcessStore();
        ASSERT_NE(other_, nullptr);
    }
    void TearDown() override
    {
        other_.reset();
        PresetEditTest::TearDown();
    }

    // A change of the other process, made as its preset manager makes it.
    void otherChange(Kind kind, const char* bank, const char* name)
    {
        CBankListEdit edit;
        edit.kind = kind;
        if (bank != nullptr)
            edit.bank = {CString(bank), 0};
        edit.name = CString(name);
        CSharedBankList::CShared after;
        CBankListEdit::CResult result;
        EXPECT_OK(edit.commit(other_.get(), CString(storeName.c_str()), nullptr, after, result));
    }
    // A render tick of the manager's window, and what it set going.
    void tick(CPresetManager* pm)
    {
        EXPECT_OK(pm->runEvent(CString(CPresetManager::kRecordCheckEvent)));
        drain();
    }
    std::vector<std::string> storedNames()
    {
        std::vector<std::string> names;
        for (const BankSpec& bank : stored())
            names.push_back(bank.first);
        return names;
    }
    // The user's Return in the new bank's edit box (or Escape).
    static void confirm(CPresetManager* pm, const char* typed)
    {
        CAttrMap args;
        if (typed == nullptr)
            args.get(CString("is-cancelled")).setInt(1);
        else
            args.get(CString("text")).setText(CString(typed));
        args.get(CString("paragraph-index")).setInt(pm->selectedBankItem());
        EXPECT_OK(pm->getBankList()->runEvent(CString(CTextView::kEditboxTextChangedEvent), args));
    }

    std::unique_ptr<CAppData> other_;
};

// The other process's new bank came first and is shown here; while the
// user types the name of the one added here, the other process names its
// own. Each name goes to its own bank.
TEST_F(NewBankNameTest, ANameTypedStaysWithTheNewBankWhileAnotherProcessAddsAndNamesOne)
{
    CPresetManager* pm = editor();
    otherChange(Kind::AddBank, nullptr, "New Bank");
    tick(pm);
    ASSERT_EQ(items(pm->getBankList()), withFixed({"A", "B", "New Bank"}));

    EXPECT_OK(run(pm, "bank-add"));
    drain();
    otherChange(Kind::RenameBank, "New Bank", "Theirs");
    confirm(pm, "Mine");
    drain();
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A", "B", "Theirs", "Mine"}));
    tick(pm);
    EXPECT_EQ(items(pm->getBankList()), withFixed({"A", "B", "Theirs", "Mine"}));
}

// A new bank whose edit ends without a new name (Escape), or whose manager
// goes while it is edited, is stored as it was made, after the other
// process's changes made meanwhile.
TEST_F(NewBankNameTest, ANewBankLeftUnnamedIsStoredAsItWasMade)
{
    CPresetManager* pm = editor();
    EXPECT_OK(run(pm, "bank-add"));
    drain();
    otherChange(Kind::AddBank, nullptr, "Theirs");
    confirm(pm, nullptr);
    tick(pm);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A", "B", "Theirs", "New Bank"}));
    EXPECT_EQ(items(pm->getBankList()), withFixed({"A", "B", "Theirs", "New Bank"}));

    EXPECT_OK(run(pm, "bank-add"));
    drain();
    CObject::destroy(pm);
    drain();
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A", "B", "Theirs", "New Bank", "New Bank"}));
}

// A new bank over a record that cannot be read (a folder in its file's
// place) is refused once its name is entered; after the refusal the lists
// show what is stored as far as known, not the bank refused: whether this
// process held the record before, or never read it (as a host meets a file
// another process wrote).
TEST_F(NewBankNameTest, AfterARefusedNewBankTheListsShowWhatIsStored)
{
    enum class Before { ReadHere, NeverReadHere };
    const std::string baseName = storeName;
    for (const Before before : {Before::ReadHere, Before::NeverReadHere}) {
        SCOPED_TRACE(before == Before::ReadHere ? "the record read here before" : "the record never read here");
        storeName = baseName + (before == Before::ReadHere ? "" : "-never-read");
        const std::string path = CAppData::local()->getPrimaryFolder().toStdString() + storeName;
        if (before == Before::ReadHere) {
            writeRecord(record({}));
            ASSERT_EQ(::unlink(path.c_str()), 0);
        }
        ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
        ManagerShape shape;
        shape.attrs = {{"defbankname", "New Bank"}};
        CPresetManager* pm = manager("pm", shape);
        recordStoreErrors(pm);
        drain();
        ASSERT_EQ(items(pm->getBankList()), kFixedBankItems);

        EXPECT_OK(run(pm, "bank-add"));
        confirm(pm, "Gamma");
        drain();
        EXPECT_EQ(pm->getAttrString(CString("ran")).toStdString(), CPresetManager::kStoreErrorCommand);
        EXPECT_EQ(items(pm->getBankList()), kFixedBankItems) << "the refused bank is still listed";
        for (int i = 0; i < 4; ++i)
            tick(pm);
        EXPECT_EQ(items(pm->getBankList()), kFixedBankItems) << "the refused bank is still listed after ticks";
        CObject::destroy(pm);
        drain();
        ::rmdir(path.c_str());
    }
}

} // namespace
} // namespace zel::test
