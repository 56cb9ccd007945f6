/*
 * Tells by the id before the first ':' of a preset's name whether it fits a registry, writes
 * presets and banks as compressed blocks, and turns failures into view commands. Reading a bank
 * puts each preset through the id test on a copy first and renames in place only once all have
 * passed. Both writers share one template and differ in the block id; both error windows share one
 * runner, which takes over the cause.
 */
#include "UI/Presets/CPresetFileCheck.h"

#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Core/CAttrValue.h"
#include "Core/CCompressedBlock.h"
#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/Views/CView.h"

namespace zel {

bool CPresetFileCheck::adoptPresetId(CAudioPreset& preset, const CString& registryId, const CString& compatId)
{
    // "abc:Lead" gives the id "abc". A name without a colon gives an empty id, which matches
    // neither test below, as both ask for a non-empty id to compare with.
    const int32_t colon = preset.name.findChar(':');
    const CString id = colon < 0 ? CString() : preset.name.substring(0, colon);
    if (!registryId.isEmpty() && id == registryId)
        return true;
    if (registryId.isEmpty() || compatId.isEmpty() || id != compatId)
        return false;
    // The substring starts at the colon and keeps it: with registry "new" and compat id "old",
    // "old:Lead" becomes "new:Lead". The colon exists here, since the id equalled a non-empty
    // compat id.
    preset.name = CString::concat(registryId, preset.name.substring(colon));
    return true;
}

CError* CPresetFileCheck::readBank(const CString& path, const CString& registryId, const CString& compatId,
                                   CAudioPresetBank& bank)
{
    if (CError* err = bank.readResource(path))
        return err;
    // Every preset checked before any is renamed.
    for (int32_t i = 0; i < bank.count(); ++i) {
        CAudioPreset copy(*bank.preset(i));
        if (!adoptPresetId(copy, registryId, compatId))
            return CError::classify(CError::add(nullptr, ZEL_HERE, path,
                                                "@zelstr_CPresetManager_onPerformBankLoad_ForeignPreset The bank "
                                                "'%1' holds presets of another product.",
                                                path),
                                    CError::Kind::WrongType);
    }
    // The result can be ignored: the same ids passed for each preset in the loop above.
    for (int32_t i = 0; i < bank.count(); ++i)
        adoptPresetId(*bank.editPreset(i), registryId, compatId);
    return nullptr;
}

namespace {

// Writes the record as one zlib block of the id; a failed write leaves what
// the file held.
template <typename Record>
CError* writeBlockFile(const CString& path, const Record& record, uint32_t id)
{
    // The record is serialised in memory before the file is opened, so one that cannot be
    // serialised never touches the file.
    CWriteSeqBuffer payload;
    if (CError* err = record.write(payload))
        return CError::add(err, ZEL_HERE, path);
    CBuffer bytes;
    payload.detachData(bytes);
    CFileWriter file;
    CError* err = file.open(path, /*append=*/false);
    err = err ? err : file.writeCompressedData(bytes, id);
    if (err != nullptr) {
        CError::logAndRelease(file.abandon());
        return CError::add(err, ZEL_HERE, path);
    }
    if (CError* closeErr = file.close())
        return CError::add(closeErr, ZEL_HERE, path);
    return nullptr;
}

// Runs `view`'s command `event`, with `message` as its "title-message" when
// there is one, then logs and frees the cause; only the command's error is
// returned.
CError* runWithMessage(CView& view, const char* event, const CString* message, CError* cause)
{
    CAttrMap args;
    if (message != nullptr)
        args.get("title-message").setText(*message);
    CError* err = view.runCommand(CString(event), &args);
    CError::logAndRelease(CError::add(cause, ZEL_HERE, view.getFullName()));
    return err != nullptr ? CError::add(err, ZEL_HERE, view.getFullName()) : nullptr;
}

} // namespace

CError* CPresetFileCheck::writePreset(const CString& path, const CAudioPreset& preset)
{
    return writeBlockFile(path, preset, blockId("aprs"));
}

CError* CPresetFileCheck::writeBank(const CString& path, const CAudioPresetBank& bank)
{
    return writeBlockFile(path, bank, blockId("abnk"));
}

CError* CPresetFileCheck::showFileError(CView& view, const CFileCommand& command, const CString& path, CError* cause)
{
    // The text is made while the cause is still alive. runWithMessage frees it, so neither this
    // method nor its caller may use the cause afterwards.
    const CString message = CFileErrorText::describe(cause, path, command.typeName, command.access);
    return runWithMessage(view, command.event, &message, cause);
}

CError* CPresetFileCheck::showStoreError(CView& view, const char* event, CError* cause)
{
    const CString message = CFileErrorText::describeStore(cause);
    return runWithMessage(view, event, &message, cause);
}

} // namespace zel
