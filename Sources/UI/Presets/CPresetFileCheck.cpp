#include "UI/Presets/CPresetFileCheck.h"

#include "Audio/Params/CAudioPreset.h"
#include "Core/CAttrValue.h"
#include "Core/CError.h"
#include "UI/Views/CView.h"

namespace zel {

bool CPresetFileCheck::adoptPresetId(CAudioPreset& preset, const CString& registryId, const CString& compatId)
{
    const int32_t colon = preset.name.findChar(':');
    const CString id = colon < 0 ? CString() : preset.name.substring(0, colon);
    if (!registryId.isEmpty() && id == registryId)
        return true;
    if (registryId.isEmpty() || compatId.isEmpty() || id != compatId)
        return false;
    preset.name = CString::concat(registryId, preset.name.substring(colon));
    return true;
}

CError* CPresetFileCheck::showFileError(CView& view, const CFileCommand& command, const CString& path, CError* cause)
{
    CAttrMap args;
    args.get("title-message").setText(CFileErrorText::describe(cause, path, command.typeName, command.access));
    CError* err = view.runCommand(CString(command.event), &args);
    CError::logAndRelease(CError::add(cause, ZEL_HERE, view.getFullName()));
    return err != nullptr ? CError::add(err, ZEL_HERE, view.getFullName()) : nullptr;
}

CError* CPresetFileCheck::showError(CView& view, const char* event, CError* cause)
{
    CAttrMap args;
    if (cause != nullptr && cause->lines.count() > 0)
        args.get("title-message").setText(cause->message().trim());
    CError* err = view.runCommand(CString(event), &args);
    CError::logAndRelease(CError::add(cause, ZEL_HERE, view.getFullName()));
    return err != nullptr ? CError::add(err, ZEL_HERE, view.getFullName()) : nullptr;
}

} // namespace zel
