#pragma once
// Main thread only (the editor's); its list listener alone is called on
// whichever thread writes the shared-bank record, and only posts.
//
// The content frame of the preset manager window (tag "ui:preset-manager"):
// a window drag holding a bank list and a preset list (text views over value
// lists) with two rows of command buttons. It keeps the shared banks, user
// banks stored in one application-data record ("alst" under "store-name")
// that every instance of the process reads, and follows the session and
// factory programs of the audio side's registry ("param-registry") through
// the interface client, without holding them.
//
// Bank list items: "Session Bank", "Factory ROM", then the shared banks'
// names; item k >= 2 is shared bank k - 2. Presets show the part of their
// name after the first ':'. Without a bank list the presets of shared bank
// 0 are listed.
//
// The file commands open dialogs through the file dialog service and read
// and write preset ("aprs") and bank ("abnk") files, each on the bank and
// preset selected when its dialog opened; their failures run the
// view commands "error-bank-load", "error-bank-save", "error-preset-load",
// "error-preset-type" and "error-preset-save".
//
// Editing: banks are added, renamed, deleted and sorted, and presets added,
// replaced, deleted and renamed, in the shared banks only; each change shows
// at once and is stored behind, off the GUI thread (CLibraryStoreQueue), in
// the order made, as one change of the record as the settings folder holds
// it then (CBankListEdit): other processes on the folder may have changed
// it, and their changes stay. A new bank goes with the name typed into it,
// as one change, once its name's edit ends. While changes of this manager
// are on their way, reloads of the record wait for the last one's answer.
// A change that cannot be stored runs "error-library-store" (while a name
// is typed into an edit box, once the edit ends), the changes made after it and not stored
// yet are dropped, and the lists show the record again (from the second
// render tick of the window after the error showed, when its ticks come: the
// error window's first frame and a long bank's listing are apart). Each render
// tick of its window looks for changes made elsewhere (a stat of the
// record's file; the read and decoding on the library's worker:
// CBankRecordCheck); any reload keeps the selection
// on the same bank and preset. A long record not decoded yet is never
// decoded nor waited for here: it is decoded on the library's worker, and
// the lists show it when it is ready ("shared-banks-update"), with what was
// to follow the read then (the stored selection of the window's opening,
// unless the user chose another bank meanwhile; the choice made again after
// a refused change). Until the banks were read once, the bank list ends
// with a row saying so (kLibraryReadingItem), and the banks shown are none
// of the record's: a bank added ("+", named in its box) or loaded from a
// file meanwhile goes at the end of the record as the worker finds it, and
// the other changes of the library are off. Session programs are renamed and presets of
// every bank activated through the interface client. Adding or replacing a preset asks
// the audio side for a snapshot of the current values; where it goes is
// decided when the answer comes, from the selection then (an answer for a
// bank that is gone by then is dropped and logged). The default preset
// ("default-preset", type "aprs", in the store "is-global-data" chooses) is
// a shared preset stored behind at once, or a session or factory preset
// asked of the audio side and stored behind when it comes; one that cannot
// be stored runs "error-library-store" too. Commands without a target do nothing. Names
// taken from list edits are cut to what a stored string holds; a name that
// cannot be seen (empty or blanks only) is refused and the list shows the
// old one again.

#include "Core/CStringArray.h"
#include "Other/CParamInterfaceRegistryListener.h"
#include "UI/Controls/CWinDrag.h"
#include "UI/Presets/CBankListEdit.h"
#include "UI/Presets/CFileCommandTarget.h"
#include "UI/Presets/CListIdentity.h"
#include "UI/Presets/CPresetFileCheck.h"
#include "UI/Presets/CPresetStoreLink.h"
#include "UI/Presets/CSharedBankList.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zel {

class CAppData;
class CParamGroupSelector;
class CTextView;
class CValueList;
class CView;

class CPresetManager : public CWinDrag, public CParamInterfaceRegistryListener {
public:
    static constexpr char kTag[] = "ui:preset-manager";
    static constexpr char kPresetUpdateEvent[] = "preset-update";
    static constexpr char kSharedBanksUpdateEvent[] = "shared-banks-update";
    static constexpr char kSelectionRecord[] = "preset-manager-selection";
    static constexpr char kSessionBankItem[] = "Session Bank";
    static constexpr char kFactoryBankItem[] = "Factory ROM";
    // The bank list's last row (not selectable, UTF-8) until the record's
    // banks were read once.
    static constexpr char kLibraryReadingItem[] = "Reading the preset library\u2026";
    static constexpr char kIncompatiblePrefix[] = "(n/a) ";
    static constexpr char kRecordCheckEvent[] = "record-check";
    static constexpr char kBankEditEndedEvent[] = "bank-edit-ended";
    // The view command run when a change could not be stored.
    static constexpr char kStoreErrorCommand[] = "error-library-store";
    // Bank-list items before the shared banks.
    static constexpr int32_t kFixedBankItems = 2;
    static constexpr int32_t kSessionItem = 0;
    static constexpr int32_t kFactoryItem = 1;
    static constexpr uint32_t kNotListening = CPresetStoreLink::kNotListening;

    // The buttons, in this order.
    enum class Button : int32_t {
        BankAdd,
        BankDelete,
        BankLoad,
        BankSave,
        PresetAdd,
        PresetDelete,
        PresetReplace,
        PresetLoad,
        PresetSave,
        PresetActivate,
        PresetSetDefault,
        Count
    };
    static constexpr int32_t kButtonCount = int32_t(Button::Count);

    CPresetManager();
    ~CPresetManager() override;

    static CObject* create() { return new CPresetManager(); }
    static void bindClass(CClassInfo& info);

    CError* init() override;
    CError* initChilds() override;
    void uninit() override;

    // --- the registry link (called by the interface client)
    void registryListenStarted() override {}
    // Stores the registry id; the factory names, or the session names and
    // current program; then refreshes (errors to the debug log).
    void registryUpdated(bool factory, const CString& registryId, const CStringArray& names,
                         int32_t current) override;
    // The answers to "request-preset" and "request-bank": a snapshot goes
    // into its shared bank, a default preset into its record, a preset or
    // bank asked for by a save to the file chosen for it (a failed write
    // runs the error command and is logged). The request is then
    // forgotten; an answer without one is ignored.
    CError* presetDataReceived(uint32_t requestId, const CAudioPreset& preset) override;
    CError* bankDataReceived(uint32_t requestId, const CAudioPresetBank& bank) override;

    // --- virtual operations after those of CWinDrag, one per event
    virtual CError* onBankAdd(CAttrMap& args);
    virtual CError* onBankCanRename();
    virtual CError* onBankDelete();
    // The bank list's edit box closed: a bank added and left unnamed is
    // stored (after the rename the edit may end with).
    virtual CError* onBankEditEnded();
    virtual CError* onBankLoad();
    virtual CError* onBankRename();
    virtual CError* onBankSave();
    virtual CError* onBankSort();
    virtual CError* onPerformBankLoad(CAttrMap& args);
    virtual CError* onPerformBankSave(CAttrMap& args);
    virtual CError* onPerformPresetLoad(CAttrMap& args);
    virtual CError* onPerformPresetSave(CAttrMap& args);
    virtual CError* onPresetActivate();
    virtual CError* onPresetAdd(CAttrMap& args);
    virtual CError* onPresetCanRename();
    virtual CError* onPresetDelete();
    virtual CError* onPresetLoad();
    virtual CError* onPresetRename(CAttrMap& args);
    virtual CError* onPresetReplace();
    virtual CError* onPresetSave();
    virtual CError* onPresetSetDefault();
    // Refreshes both lists and the buttons. Whatever changed the banks (an
    // edit here, a record written by another instance), the selection stays
    // on the bank and the preset the user chose, found by what they hold,
    // or moves to a deleted one's neighbour, and is brought into view when
    // it moved; a bank new to the preset list opens on its first preset.
    virtual CError* onPresetUpdate();
    // Reloads the shared banks through the store's cache (errors logged),
    // keeping the selection on the same bank and preset.
    virtual CError* onSharedBanksUpdate();
    // Shows the record's changes made elsewhere (the window's render tick).
    virtual CError* onRecordCheck();

    // --- shared banks
    // Reads the record (re-reading its file with `reload`); a missing or
    // empty record leaves the banks. A record whose banks cannot be read
    // leaves them too and returns the error. Then refreshes. A long record
    // not decoded yet is left to the library's worker: the banks shown stay
    // until it is ready (awaitingBanks).
    CError* loadSharedBanks(bool reload);
    // The record's read is on the library's worker's way.
    bool awaitingBanks() const { return readPending_; }
    // The record's banks were read at least once (or found missing or
    // unreadable).
    bool banksRead() const { return banksRead_; }
    // Writes the banks as the record (nothing without "store-name"); a
    // record whose banks cannot be read is first copied aside.
    void storeSharedBanks();
    // Makes one change of the shared banks here, shown from now on, and
    // stores it behind (see above); without a record the banks here only
    // take it. `result` is the change made here. False when it cannot be
    // stored at all, or, before the record's banks were read once, for any
    // change but a bank added at the end and its name (nothing changed
    // then).
    // A bank added to be named (`WithItsName`) is stored with the name typed
    // into it, as one change, once its edit ends (or with the next change,
    // or when the manager goes): renamed apart from its add, another
    // process's new bank of the same name could take the name instead.
    enum class StoreTime : uint8_t { Now, WithItsName };
    bool commitBankEdit(const CBankListEdit& edit, CBankListEdit::CResult& result,
                        StoreTime when = StoreTime::Now);
    // This manager's stores on their way (answers not run yet).
    uint32_t pendingStores() const { return storesPending_; }
    const CAudioPresetBankList& sharedBanks() const { return sharedBanks_.list(); }
    // The banks to change in place (this manager's own from here on).
    CAudioPresetBankList& getSharedBanks() { return sharedBanks_.edit(); }

    // The bank list's row saying the record's banks are on their way: not
    // available, so never selected.
    static CString libraryReadingRow();
    // The part of a preset name after the first ':' (all of it without one).
    static CString displayName(const CString& presetName);

    // --- read access
    CTextView* getBankList() const { return bankList_; }
    CTextView* getPresetList() const { return presetList_; }
    CView* getButton(Button b) const { return buttons_[size_t(b)]; }
    uint32_t getListenerId() const { return link_.listenerId(); }
    int32_t getPendingSelection() const { return pendingSelection_; }
    // Snapshot and default requests not answered yet.
    size_t pendingPresetRequests() const { return pendingPresets_.size(); }
    const CString& getRegistryId() const { return registryId_; }
    // The selected bank-list item (0 without a bank list) and preset item
    // (-1 when the preset list is empty).
    int32_t selectedBankItem() const;
    int32_t selectedPresetItem() const;
    // The store of the shared banks and the selection's (null before the
    // stores start).
    CAppData* sharedStore() const;

private:
    // Where a text view's items come from; null when it does not resolve.
    static CValueList* valueListOf(CTextView* view);
    // The preset items of the selected bank; the item to highlight.
    void buildPresetItems(int32_t bankItem, CStringArray& items, int32_t& highlight) const;
    // --- the selection kept on the chosen items (CPresetManagerSelection.cpp)
    // The bank list's rows, and the preset rows of the bank at `bankItem`
    // (`count` of them), as CListIdentity knows them.
    CListIdentity::CRows bankRowKeys() const;
    // Shared with the keys kept for the bank (a long bank is not copied).
    std::shared_ptr<const CListIdentity::CRows> presetRowKeys(int32_t bankItem, int32_t count);
    // Selects the bank row that holds the bank chosen before the bank list
    // got the rows `now` and keeps them as the rows shown. Returns the row
    // to bring into view (-1 when the selection stayed on its row); `listed`
    // receives the row now of the bank the preset list showed (-1 gone).
    int32_t followBank(CListIdentity::CRows now, int32_t& listed);
    // The preset row to select after the preset list got the rows `now`
    // (-1 to keep the list's own): a pending selection, the first preset of
    // a bank new to the list, else the preset at row `chosen` before, found
    // by what it holds. Keeps `now` as the rows shown.
    int32_t followPreset(bool sameBank, int32_t chosen, std::shared_ptr<const CListIdentity::CRows> now);
    // The row of a list renamed in place takes its new key (the list and the
    // banks agree again without a refresh).
    void renamedRow(bool isBank, int32_t row);
    // --- files (CPresetManagerFiles.cpp)
    // A file to write once the audio side answered the request.
    struct CPendingFile {
        uint32_t requestId = 0;
        CString path;
        bool isBank = false;
    };
    // The item a file command starts for: the selected bank and preset.
    CFileCommandTarget selectedTarget() const;
    // The item a dialog's answer completes on: the one its command started
    // for, else (an answer without one) the selection.
    CFileCommandTarget targetOf(const CAttrMap& args) const;
    // Asks the audio side for a session or factory preset (or bank) to be
    // written to `path`; nothing without a registry link.
    void requestForFile(const CString& path, bool isBank, bool fromFactory, int32_t preset);
    // Writes the answer of a request, forgetting the request.
    CError* writeAnswer(uint32_t requestId, bool isBank, const CAudioPreset* preset, const CAudioPresetBank* bank);
    // A bank file's read answered (CLibraryStoreQueue): its error shown,
    // else the bank added next to the target's shared bank and selected.
    CError* addLoadedBank(const CString& path, const CFileCommandTarget& target,
                          std::shared_ptr<CAudioPresetBank> loaded, CError* err);
    bool adoptPresetId(CAudioPreset& preset);
    // Shows the command's error window about the file at `path`, then logs
    // the cause; only the command's error is returned.
    CError* runFileError(const CPresetFileCheck::CFileCommand& command, const CString& path, CError* cause);
    // The selected shared bank: -1 without a bank list or while the
    // selection names no shared bank.
    int32_t selectedSharedBank() const;
    // The shown text of a list's selected item (empty when none is).
    static CString selectedText(const CTextView* list);
    // A text cut to what a stored string may hold (whole UTF-8 sequences),
    // so that one long name cannot make a whole record unwritable.
    static CString capStoredText(const CString& text);
    // False for a name that cannot be seen: empty, or blanks only (spaces,
    // tabs, the Unicode spaces and the zero-width ones).
    static bool isVisibleName(const CString& name);
    // A list's text put back from the banks after a refused rename.
    CError* refuseRename(CTextView* list);
    // What commitBankEdit takes before the record's banks were read once:
    // a bank added at the end, and the name typed into the bank added to be
    // named.
    bool takenBeforeRead(const CBankListEdit& edit) const;
    // --- preset editing (CPresetManagerPresetEdits.cpp)
    // What a snapshot or default request is for.
    enum class PresetRequest {
        Append,     // a new preset at the end of the bank
        Insert,     // a new preset before the selected one
        Replace,    // the values of the selected preset
        SetDefault, // the default preset
    };
    struct CPendingPreset {
        uint32_t requestId = 0;
        PresetRequest kind = PresetRequest::Append;
        // The shared bank of a snapshot: its place, kept up to date through
        // this manager's bank edits (-1 once deleted), and its name, which
        // finds it again in a record written elsewhere.
        int32_t bank = -1;
        CString bankName;
    };
    // The bank the commands act on: -2 the session bank, -1 the factory
    // bank, else the shared bank (0 without a bank list; it may be missing).
    int32_t selectedBankIndex() const;
    // The group selector's group (all groups without one).
    uint32_t currentGroup();
    // Files a request and asks the audio side for the preset.
    void requestPreset(const CPendingPreset& request, bool fromFactory, uint32_t program, uint32_t group);
    // Asks for a snapshot of the current values for the listed shared
    // bank (made first when there is none); nothing on the session or
    // factory bank or before the registry is known.
    void requestSnapshot(PresetRequest kind);
    // The shared bank a snapshot request is for now, or -1 when it is gone.
    int32_t bankOfRequest(const CPendingPreset& request) const;
    // Moves the pending snapshots' banks with a bank inserted (`delta` 1) or
    // deleted (-1) at `bank`.
    void movePendingBanks(int32_t bank, int32_t delta);
    // Files `snapshot` into its shared bank by the selection now.
    CError* fileSnapshot(const CPendingPreset& request, const CAudioPreset& snapshot);
    // Logs a snapshot whose bank is gone (deleted here or elsewhere).
    CError* snapshotDropped(const CPendingPreset& request);
    // Stores the default-preset record behind; the status line tells when
    // it is stored, the error window when it cannot be.
    void storeDefaultPreset(const CAudioPreset& preset);
    // --- stores on their way (CPresetManagerBanks.cpp)
    class CStoreJob;
    static constexpr uint32_t kNoRound = UINT32_MAX;
    // What the manager shares with its stores' jobs: whether it is still
    // there (main thread), and the round of changes whose store failed (the
    // worker's), whose later stores are dropped.
    struct CStoreLine {
        CPresetManager* owner = nullptr;
        std::atomic<uint32_t> failedRound{kNoRound};
    };
    using StoreWork = std::function<CError*()>;
    using StoreAnswer = std::function<void(CPresetManager&, CError*)>;
    // Queues `work` (the worker: no editor object) and runs `answer` here
    // with its error when it is done; `round` is the round of changes it
    // belongs to (kNoRound: none, never dropped).
    // `record` names the shared store's record it writes (empty: none), where
    // a refusal answered after the manager went is listed for the user.
    void submitStore(uint32_t round, StoreWork work, StoreAnswer answer, const CString& record);
    // A store's answer: the manager's count, the answer, then the reload
    // that waited for the last store.
    void storeAnswered(uint32_t round, CError* err, const StoreAnswer& answer);
    // A bank change that was not stored: shown, and the lists show the
    // record again after the last store on its way.
    void bankStoreFailed(CError* err);
    // A bank change's answer: one that was not stored is shown.
    static void bankStoreAnswered(CPresetManager& manager, CError* err);
    // Says why a library change was not stored ("error-library-store"): at
    // once, or, while a name is typed into an edit box or a list's box of
    // the open window is about to open for one, once the edit ends (the
    // render tick looks); the first refusal says why, later ones until the
    // lists show the record again are only logged. Takes `err`.
    void tellStoreError(CError* err);
    // The refusal held by tellStoreError, shown when no name is typed; only
    // logged while an error window of this manager is open.
    void showHeldStoreError();
    // The manager goes: a refusal it held is listed for the user
    // (CAppData::listRefused), said by the next window that shows the list.
    void passOnHeldStoreError();
    bool isErrorWindowOpen();
    // Shows the record again once no store is on its way: the reload that
    // waited for them (re-reading the files with `reload`), on the bank and
    // preset chosen before a failed change.
    void showRecordAgain(bool reload);
    // The wake-up after a refusal's RecordDue tick: the lists show the
    // record, unless a store's answer showed it meanwhile.
    void showPostedRecord();
    // Selects again the bank and preset chosen before the failed changes.
    void chooseAgain();
    // The bank row chosen before the changes on their way, in the banks
    // shown now (-1: gone, or no bank list).
    int32_t chosenBankItemNow() const;
    // Stores the bank added to be named, as it is now.
    void storeHeldAdd();
    // The name typed into the box of the bank added to be named, kept with
    // its change when the box goes without an answer.
    void keepTypedBankName();
    // Stores a bank change of `round`: with the changes of the same round
    // whose store has not taken the record's lock yet, else on its own.
    class CEditBatch;
    void storeBankChange(std::shared_ptr<const CBankListEdit> change, uint32_t round);
    // The buttons' disabled states and "is-sort-button-hidden".
    void updateButtons(int32_t bankItem, int32_t presetCount, int32_t highlight);
    // Selects an item and brings it into view.
    static void selectAndShow(CTextView* view, int32_t item);
    // The stored selection: the bank and preset items it names; false for
    // none.
    bool storedSelection(int32_t& bank, int32_t& preset) const;
    // Selects them, when the bank list holds the bank.
    CError* applySelection(int32_t bank, int32_t preset);
    CError* restoreSelection();
    // The stored selection chosen once the banks arrive (after an opening
    // that left their read to the library's worker), unless the user chose
    // another bank meanwhile.
    void holdSelection();
    CError* chooseHeldSelection();
    void storeSelection();

    CTextView* bankList_ = nullptr;
    std::array<CView*, kButtonCount> buttons_{};
    int32_t currentProgram_ = -1;
    CStringArray factoryNames_;
    bool checkRouting_ = false;
    bool midSide_ = false;
    bool sidechain_ = false;
    bool renameNewBank_ = false;
    bool renameNewPreset_ = false;
    int32_t pendingSelection_ = -1;
    CParamGroupSelector* groupSelector_ = nullptr;
    CString registryId_;
    CTextView* presetList_ = nullptr;
    // Shared with the other views that read the same record until the
    // first edit.
    CSharedBankList sharedBanks_;
    CStringArray sessionNames_;
    std::vector<CPendingFile> pendingFiles_;
    std::vector<CPendingPreset> pendingPresets_;
    uint32_t nextRequestId_ = 1;
    // The rows the lists showed after the last refresh, and the bank row
    // whose presets the preset list showed (-1 before the first refresh).
    CListIdentity::CRows shownBanks_;
    std::shared_ptr<const CListIdentity::CRows> shownPresets_ = std::make_shared<const CListIdentity::CRows>();
    int32_t listedBankRow_ = -1;
    // Counts the changes of the shared banks.
    uint32_t bankChanges_ = 0;
    // The shown presets' keys are those of the bank of this stamp
    // (CAudioPresetBankList::bankStamp; 0: none): a long bank is not keyed
    // again for a refresh or a change that left it as it was.
    uint64_t keyedStamp_ = 0;
    // Stores on their way: the line their jobs hold, the round of changes
    // now (a failed store's answer begins the next), how many have not
    // answered, and whether a reload of the record waits for them.
    std::shared_ptr<CStoreLine> storeLine_;
    // The bank row and preset row chosen when the stores on their way
    // began, chosen again when one of them fails.
    int32_t chosenBankItem_ = -1;
    CBankListEdit::CItemRef chosenBank_;
    CBankListEdit::CItemRef chosenPreset_;
    uint32_t storeRound_ = 0;
    // The bank added to be named: its change (its store's own), its round
    // and its place in the banks shown (counted among the stores on their
    // way: the lists wait for it).
    std::shared_ptr<CBankListEdit> heldAdd_;
    uint32_t heldRound_ = 0;
    int32_t heldBank_ = -1;
    uint32_t storesPending_ = 0;
    // The changes the last store submitted takes once it holds the
    // record's lock, and their round.
    std::shared_ptr<CEditBatch> openBatch_;
    uint32_t openBatchRound_ = kNoRound;
    bool reloadWanted_ = false;
    // Kept while the record's read after a refusal is on the worker's way:
    // the choice is made again when the banks arrive.
    bool storeFailed_ = false;
    // The record's banks were read once (or found missing or unreadable);
    // the last read left the record to the library's worker.
    bool banksRead_ = false;
    bool readPending_ = false;
    // The stored selection read at the opening, to choose when the banks
    // arrive (bank -1: none), and the bank item selected then.
    struct CHeldSelection {
        int32_t bank = -1;
        int32_t preset = -1;
        int32_t openedOn = -1;
    };
    CHeldSelection heldSelection_;
    // A refusal not said yet (tellStoreError).
    CError* heldStoreError_ = nullptr;
    // Where the lists are after the answer of a refused change, while the
    // window's render ticks come (renderTicks_: one has come); without
    // them the record shows again with the error.
    enum class AfterRefusal {
        Shown,        // the lists show the record (or no change was refused)
        ErrorShowing, // the error window opened this tick
        RecordDue,    // the next tick puts off showing the record again
        RecordPosted, // to a wake-up of its own, after that tick's paint
    };
    AfterRefusal afterRefusal_ = AfterRefusal::Shown;
    bool renderTicks_ = false;
    // Last: it goes first.
    CPresetStoreLink link_;
};

} // namespace zel
