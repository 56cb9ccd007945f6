/*
 * Parses and checks the attributes of one link between two processes. init() passes both ends
 * through parseEnd(), then reads the link state and the bypass states, and stops at the first
 * error. Only the text is checked here: whether the named processes and ports exist is not tested.
 */
#include "Audio/Processes/CAudioProcessLinkDef.h"

#include "Core/CStringArray.h"

namespace zel {

CAudioProcessLinkDef::CAudioProcessLinkDef() = default;

CAudioProcessLinkDef::~CAudioProcessLinkDef() = default;

CError* CAudioProcessLinkDef::init()
{
    if (CError* err = CObject::init())
        return CError::add(err, ZEL_HERE, getFullName());
    const CString& src = getAttrString("src");
    const CString& dst = getAttrString("dst");
    if (src.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioProcessLinkDef_init_NoSrc No 'src' attribute defined.");
    if (dst.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioProcessLinkDef_init_NoDst No 'dst' attribute defined.");
    if (CError* err = parseEnd(EEnd::Source, src, source_, sourcePort_))
        return err;
    if (CError* err = parseEnd(EEnd::Destination, dst, destination_, destinationPort_))
        return err;

    const CString& state = getAttrString("state-id");
    // The field's initial value serves as the fallback. Since kNoState is -1, the check below
    // accepts -1 and rejects "-2".
    stateId_ = state.toInt(stateId_);
    if (stateId_ < kNoState)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioProcessLinkDef_init_StateError Invalid state identifier '%1' specified.",
                           state);

    CStringArray pieces;
    getAttrString("bypass-state-id").split(' ', pieces, true, true);
    for (int32_t i = 0; i < pieces.count(); ++i) {
        bool ok = false;
        // Pieces that are not numbers, or are negative, are skipped without an error: "1 x 3"
        // yields 1 and 3.
        const int32_t id = pieces[i].toInt(-1, &ok);
        if (ok && id >= 0)
            bypassStateIds_.add(id);
    }
    return nullptr;
}

// "modMeterIODiff/1" gives that name and port 1; without a slash the whole text is the name and
// the port is 0. The port is checked first, so on a port error the name is left unwritten.
CError* CAudioProcessLinkDef::parseEnd(EEnd end, const CString& text, CString& name, int32_t& port) const
{
    const bool source = end == EEnd::Source;
    const int32_t slash = text.findChar('/');
    // The fallback of -1 makes an unreadable number fail the same test as a negative one.
    port = slash >= 0 ? text.substring(slash + 1).toInt(-1) : 0;
    if (port < 0)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           source ? "@zelstr_CAudioProcessLinkDef_init_SrcPortError Invalid port in the 'src' "
                                    "attribute value '%1' specified."
                                  : "@zelstr_CAudioProcessLinkDef_init_DstPortError Invalid port in the 'dst' "
                                    "attribute value '%1' specified.",
                           text);
    name = slash >= 0 ? text.substring(0, uint32_t(slash)) : text;
    // Catches text such as "/1", where nothing stands before the slash.
    if (name.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           source ? "@zelstr_CAudioProcessLinkDef_init_SrcNameError Invalid process in the 'src' "
                                    "attribute value '%1' specified."
                                  : "@zelstr_CAudioProcessLinkDef_init_DstNameError Invalid process in the 'dst' "
                                    "attribute value '%1' specified.",
                           text);
    return nullptr;
}

} // namespace zel
