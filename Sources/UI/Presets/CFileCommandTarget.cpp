/*
 * Carries a file command's bank and preset through a dialog and finds them again afterwards.
 * `capture` records the row numbers and, for a shared bank, name-and-ordinal references; `store`
 * writes both into the parameters, and `read` takes them back under the same keys. `sharedBankNow`
 * and `sharedPresetNow` then search the lists they are given by those references, not by the
 * recorded rows.
 */
#include "UI/Presets/CFileCommandTarget.h"

#include "Core/CAttrValue.h"

namespace zel {

namespace {

constexpr char kBank[] = "target-bank";
constexpr char kBankName[] = "target-bank-name";
constexpr char kBankOrdinal[] = "target-bank-ordinal";
constexpr char kPreset[] = "target-preset";
constexpr char kPresetName[] = "target-preset-name";
constexpr char kPresetOrdinal[] = "target-preset-ordinal";

void storeRef(CAttrMap& params, const char* name, const char* ordinal, const CBankListEdit::CItemRef& ref)
{
    params.get(name).setText(ref.name);
    params.get(ordinal).setInt(ref.ordinal);
}

CBankListEdit::CItemRef readRef(const CAttrMap& args, const char* name, const char* ordinal)
{
    return {args.readText(name), args.readInt(ordinal, -1)};
}

} // namespace

CFileCommandTarget CFileCommandTarget::capture(const CAudioPresetBankList& banks, int32_t bank, int32_t preset)
{
    CFileCommandTarget target;
    target.bank = bank;
    target.preset = preset;
    // The fixed banks (-2 and -1) and an index past the end keep their numbers but get no
    // references: with 3 shared banks, 2 goes on and 3 returns here.
    if (bank < 0 || bank >= banks.count())
        return target;
    target.sharedBank = CBankListEdit::bankRef(banks, bank);
    target.sharedPreset = CBankListEdit::presetRef(*banks.bank(bank), preset);
    return target;
}

void CFileCommandTarget::store(CAttrMap& params) const
{
    params.get(kBank).setInt(bank);
    params.get(kPreset).setInt(preset);
    storeRef(params, kBankName, kBankOrdinal, sharedBank);
    storeRef(params, kPresetName, kPresetOrdinal, sharedPreset);
}

bool CFileCommandTarget::read(const CAttrMap& args)
{
    // The bank key alone decides whether a target is present; without it the fields keep their
    // earlier values.
    if (args.findValue(kBank) == nullptr)
        return false;
    bank = args.readInt(kBank, kSessionBank);
    preset = args.readInt(kPreset, -1);
    sharedBank = readRef(args, kBankName, kBankOrdinal);
    sharedPreset = readRef(args, kPresetName, kPresetOrdinal);
    return true;
}

int32_t CFileCommandTarget::sharedBankNow(const CAudioPresetBankList& banks) const
{
    return isShared() ? CBankListEdit::findBank(banks, sharedBank) : -1;
}

int32_t CFileCommandTarget::sharedPresetNow(const CAudioPresetBank& presets) const
{
    return CBankListEdit::findPreset(presets, sharedPreset);
}

} // namespace zel
