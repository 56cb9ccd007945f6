/*
 * Ties the generic application to this product. Creator tables map the tags of objects to the
 * functions that create and bind them, and a list of services pairs start steps with shutdown
 * steps in build order. Both are gathered with the naming strings, the resource directory and a
 * start hook into one constant definition, which the module's load function passes to
 * CApplication::staticInit. The tables and lists end in a null record or pointer instead of
 * carrying a length. Once the shared object tree exists, a separate query copies the text of one
 * attribute into a caller's buffer.
 */
#include "ZdrProduct.h"

#include <cstring>
#include <string>

#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterRatio.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Audio/Env/CAudioEnv.h"
#include "Audio/Filters/CAudioFilterGens.h"
#include "Audio/Interface/CAudioInterfaceBase.h"
#include "Audio/Modules/CModBypass.h"
#include "Audio/Modules/CModFilterFIRDef.h"
#include "Audio/Modules/CModFilterIIR.h"
#include "Audio/Modules/CModGain.h"
#include "Audio/Modules/CModLatencyUniformer.h"
#include "Audio/Modules/CModMeter.h"
#include "Audio/Modules/CModSatFN.h"
#include "Audio/Modules/CModVereVuro.h"
#include "Audio/ParamFilters/CAudioParamFilterBypassGroupSolo.h"
#include "Audio/ParamFilters/CAudioParamFilterBypassOS.h"
#include "Audio/ParamFilters/CAudioParamFilterFixedAG.h"
#include "Audio/Params/CAudioCCTable.h"
#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamRegistry.h"
#include "Audio/Params/CAudioParamRemapDef.h"
#include "Audio/Params/CAudioParamSharedStorage.h"
#include "Audio/Processes/CAudioProcessBypassStateDef.h"
#include "Audio/Processes/CAudioProcessDef.h"
#include "Audio/Processes/CAudioProcessLinkDef.h"
#include "Audio/Processes/CAudioProcessLinkStateDef.h"
#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModInterpolator.h"
#include "Audio/Processes/CModNode.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/Processes/CModProcessSwitch.h"
#include "Audio/Processes/CModResampler.h"
#include "Audio/Viz/CAudioVizCollector.h"
#include "Audio/Viz/CVizExportTable.h"
#include "Audio/Wrapper/CAudioExtParam.h"
#include "Audio/Wrapper/CAudioExtParamList.h"
#include "Core/CAttrDoubler.h"
#include "Core/CObject.h"
#include "Core/CSharedAttribute.h"
#include "Core/CTimerQueued.h"
#include "Graphics/CImageResizerPool.h"
#include "Other/CAudioInterfaceClient.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "Other/CParamInterfaceClientConnectorUni.h"
#include "ProductResources.h"
#include "UI/CFileDialog.h"
#include "UI/CIntervalTimer.h"
#include "UI/CListItemText.h"
#include "UI/CStdEventBridge.h"
#include "UI/CUpdateTimer.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/Colors/CColorSwatch.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Colors/CStyle.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CButtonAB.h"
#include "UI/Controls/CQuickPresetSelector.h"
#include "UI/Controls/CCaption.h"
#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CColorPicker.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CGradientBase.h"
#include "UI/Controls/CHistory.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CLastCheckDate.h"
#include "UI/Controls/CLevelMeterListener.h"
#include "UI/Controls/CLevelMeterSimple.h"
#include "UI/Controls/CMouseMoveNotifier.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CParamGroupController.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CPluginInfoList.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/CSelectorFPS.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Controls/CSelectorSharedAttr.h"
#include "UI/Controls/CSimpleSlider.h"
#include "UI/Controls/CSpotlightBase.h"
#include "UI/Controls/CStatusLineController.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Controls/CUrlOpener.h"
#include "UI/Controls/CWinDrag.h"
#include "UI/Controls/CWinErrorMessage.h"
#include "UI/Params/CDynListValueList.h"
#include "UI/Params/CDynListWhatsNew.h"
#include "UI/Params/CMinMax.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CParamGroupSelector.h"
#include "UI/Params/CStateSwitch.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CValueList.h"
#include "UI/Params/CValueListAudio.h"
#include "UI/Presets/CBankListBlock.h"
#include "UI/Presets/CDynListPresets.h"
#include "UI/Presets/CLibraryStoreQueue.h"
#include "UI/Presets/CPluginControl.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Presets/CSharedBankRecord.h"
#include "UI/Resources/CEditorResources.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/CControlArray.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewColorSlot.h"
#include "UI/Views/CViewCommand.h"
#include "UI/Views/CViewState.h"
#include "UI/Viz/CVizExchange.h"
#include "UI/Windows/CWindowCloser.h"
#include "UI/Windows/CWindowOpener.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"
#include "fft/CFftSetupCache.h"
#include "fft/CpuDispatch.h"

namespace zel {

namespace {

// Recorded for the record; only "_bundle-id" is ever looked at, and on Linux
// the module finds its bundle from its own file instead.
constexpr const char* kBuildArguments =
    "_build-arch-list=x86_64;_build-plat=gcc-linux64;"
    "_bundle-id=com.example.kestrelin.audio-plugins.VST3.ZDR330;"
    "_is-release-version=true;_plugin-format=VST3";

// The eight creator tables, registered in this order; each sorted by tag and
// ended by a record without a create function. Classes join their table as
// their subsystem is built.
const CCreatorRecord kTable1[] = {
    {"audio:audio-env", &CAudioEnv::create, &CObject::bindClass},
    {"audio:cvt-real", &CAudioParamConverterReal::create, &CObject::bindClass},
    {"audio:fltgen-firlp", &CAudioFilterFIRLPGen::create, &CObject::bindClass},
    {"audio:interface-client", &CAudioInterfaceClient::create, &CAudioInterfaceClient::bindClass},
    {"audio:modLatencyUniformer", &CModLatencyUniformerDef::create, &CObject::bindClass},
    {"audio:modSatFN", &CModSatFNDef::create, &CObject::bindClass},
    {"audio:param-registry", &CAudioParamRegistry::create, &CObject::bindClass},
    {"core:object", &CObject::createPlain, &CObject::bindClass},
    {CButton::kTag, &CButton::create, &CButton::bindClass},
    {CDynListPresets::kTag, &CDynListPresets::create, &CDynListPresets::bindClass},
    {CKnob::kTag, &CKnob::create, &CKnob::bindClass},
    {CView::kMultichangeDisplayItemTag, &CView::create, &CView::bindClass},
    {CPresetManager::kTag, &CPresetManager::create, &CPresetManager::bindClass},
    {CSimpleSlider::kTag, &CSimpleSlider::create, &CSimpleSlider::bindClass},
    {"ui:ui-event-bridge", &CStdEventBridge::create, &CStdEventBridge::bindClass},
    {CView::kViewTag, &CView::create, &CView::bindClass},
    {CWindowOpener::kTag, &CWindowOpener::create, &CWindowOpener::bindClass},
    {"", nullptr, nullptr},
};
// The create and bind columns are chosen independently. CViewColorSlot, for example, has its own
// create function but is bound through CObject::bindClass. A class that later gains a bindClass of
// its own needs its row changed as well, since the row names the base function explicitly and
// would go on using it.
const CCreatorRecord kTable2[] = {
    {"audio:cctable", &CAudioCCTable::create, &CObject::bindClass},
    {"audio:cvt-text", &CAudioParamConverterText::create, &CObject::bindClass},
    {"audio:fltgen-hbf", &CAudioFilterHBFGen::create, &CObject::bindClass},
    {"audio:modVereVuro", &CModVereVuroDef::create, &CObject::bindClass},
    {"audio:param-remap", &CAudioParamRemapDef::create, &CObject::bindClass},
    {"core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::bindClass},
    {CCaption::kTag, &CCaption::create, &CCaption::bindClass},
    {CDynListValueList::kTag, &CDynListValueList::create, &CDynListValueList::bindClass},
    {CKnobLabels::kTag, &CKnobLabels::create, &CKnobLabels::bindClass},
    {CParamBridge::kTag, &CParamBridge::create, &CParamBridge::bindClass},
    {CQuickPresetSelector::kTag, &CQuickPresetSelector::create, &CQuickPresetSelector::bindClass},
    {CSpotlightBase::kTag, &CSpotlightBase::create, &CSpotlightBase::bindClass},
    {CUIParam::kTag, &CUIParam::create, &CUIParam::bindClass},
    {CViewColorSlot::kTag, &CViewColorSlot::create, &CObject::bindClass},
    {CWindowRenderer::kTag, &CWindowRenderer::create, &CWindowRenderer::bindClass},
    {"", nullptr, nullptr},
};
// A tag that is a prefix of another sorts first, so "audio:ext-param" stands before
// "audio:ext-param-list". The rows "ui:param-data" and "ui:state-data" have no class of their own:
// like "core:object" in kTable1 they create a plain CObject, so nothing in the row but the tag
// tells them apart.
const CCreatorRecord kTable3[] = {
    {"audio:cvt-bw", &CAudioParamConverterBW::create, &CObject::bindClass},
    {"audio:cvt-time", &CAudioParamConverterTime::create, &CObject::bindClass},
    {"audio:ext-param", &CAudioExtParam::create, &CObject::bindClass},
    {"audio:ext-param-list", &CAudioExtParamList::create, &CObject::bindClass},
    {"audio:fltgen-lphp1", &CAudioFilterLPHP1Gen::create, &CObject::bindClass},
    {"audio:modMeter", &CModMeterDef::create, &CObject::bindClass},
    {"audio:param", &CAudioParamDef::create, &CObject::bindClass},
    {"audio:param-shared-storage", &CAudioParamSharedStorage::create, &CObject::bindClass},
    {"core:timer", &CTimerQueued::create, &CTimerQueued::bindClass},
    {"other:param-interface-base-connector-uni", &CParamInterfaceBaseConnectorUni::create,
     &CParamInterfaceBaseConnectorUni::bindClass},
    {"other:param-interface-client-connector-uni", &CParamInterfaceClientConnectorUni::create,
     &CParamInterfaceClientConnectorUni::bindClass},
    {CColorFill::kTag, &CColorFill::create, &CColorFill::bindClass},
    {CDynListWhatsNew::kTag, &CDynListWhatsNew::create, &CObject::bindClass},
    {CLastCheckDate::kTag, &CLastCheckDate::create, &CLastCheckDate::bindClass},
    {"ui:param-data", &CObject::createPlain, &CObject::bindClass},
    {CReadOut::kTag, &CReadOut::create, &CReadOut::bindClass},
    {"ui:state-data", &CObject::createPlain, &CObject::bindClass},
    {CUIParamController::kTag, &CUIParamController::create, &CUIParamController::bindClass},
    {CViewCommand::kTag, &CViewCommand::create, &CObject::bindClass},
    {CWindowSharedData::kTag, &CWindowSharedData::create, &CObject::bindClass},
    {"", nullptr, nullptr},
};
// Where a row takes its tag from the class's kTag, the table and the class cannot disagree. The
// literal tags are written out here and have to be kept equal, byte for byte, to the names used
// elsewhere. Changing the value of a kTag can also break the sorted order, in which case its row
// has to move.
const CCreatorRecord kTable4[] = {
    {"audio:cvt-enum", &CAudioParamConverterEnum::create, &CAudioParamConverterEnum::bindClass},
    {"audio:fltgen-magnus", &CAudioFilterMagnusGen::create, &CObject::bindClass},
    {"audio:modDecimator", &CModDecimatorDef::create, &CObject::bindClass},
    {"audio:param-alloc", &CAudioParamAllocDef::create, &CObject::bindClass},
    {"audio:process-bypass-state", &CAudioProcessBypassStateDef::create, &CObject::bindClass},
    {CFontObject::kTag, &CFontObject::create, &CFontObject::bindClass},
    {CColorPicker::kTag, &CColorPicker::create, &CColorPicker::bindClass},
    {CFrame::kTag, &CFrame::create, &CFrame::bindClass},
    {CLevelMeterListener::kTag, &CLevelMeterListener::create, &CLevelMeterListener::bindClass},
    {CParamGroupController::kTag, &CParamGroupController::create, &CParamGroupController::bindClass},
    {CScrollerBar::kTag, &CScrollerBar::create, &CScrollerBar::bindClass},
    {CStateSwitch::kTag, &CStateSwitch::create, &CObject::bindClass},
    // The editor's update timer, which ticks in the timer group of its
    // interval.
    {CUpdateTimer::kTag, &CUpdateTimer::create, &CUpdateTimer::bindClass},
    {CViewState::kTag, &CViewState::create, &CObject::bindClass},
    {"", nullptr, nullptr},
};
// The table a class sits in says nothing about what it belongs with: CUpdateTimerGroup is here
// while CUpdateTimer is in kTable4. Look through all eight tables before adding a tag, so that the
// same tag is not registered twice.
const CCreatorRecord kTable5[] = {
    {"audio:cvt-freq", &CAudioParamConverterFreq::create, &CObject::bindClass},
    {"audio:fltgen-rbj", &CAudioFilterRBJGen::create, &CObject::bindClass},
    {"audio:modBypass", &CModBypassDef::create, &CObject::bindClass},
    {"audio:modFilterFIR", &CModFilterFIRDef::create, &CObject::bindClass},
    {"audio:param-collector", &CAudioParamCollector::create, &CObject::bindClass},
    {"audio:process-def", &CAudioProcessDef::create, &CObject::bindClass},
    {CImageSetObject::kTag, &CImageSetObject::create, &CImageSetObject::bindClass},
    {CColorSwatch::kTag, &CColorSwatch::create, &CObject::bindClass},
    {CGlobalSettings::kTag, &CGlobalSettings::create, &CGlobalSettings::bindClass},
    {CLevelMeterSimple::kTag, &CLevelMeterSimple::create, &CLevelMeterSimple::bindClass},
    {CParamGroupSelector::kTag, &CParamGroupSelector::create, &CParamGroupSelector::bindClass},
    {CSelectorFPS::kTag, &CSelectorFPS::create, &CSelectorFPS::bindClass},
    {CStatusLineController::kTag, &CStatusLineController::create, &CStatusLineController::bindClass},
    {CUpdateTimerGroup::kTag, &CUpdateTimerGroup::create, &CUpdateTimerGroup::bindClass},
    {CVizExchange::kTag, &CVizExchange::create, &CVizExchange::bindClass},
    {"", nullptr, nullptr},
};
// An added record goes to its sorted place and not to the end: "audio:process-link-state" follows
// "audio:process-link", its own prefix. It must also stay before the closing record, because
// whatever comes after a null create function lies beyond the end of the table.
const CCreatorRecord kTable6[] = {
    {"audio:cvt-gain", &CAudioParamConverterGain::create, &CObject::bindClass},
    {"audio:fltgen-array", &CAudioFilterGenArray::create, &CObject::bindClass},
    {"audio:fltgen-serial", &CAudioFilterSerialGen::create, &CObject::bindClass},
    {"audio:modFilterIIR", &CModFilterIIRDef::create, &CObject::bindClass},
    {"audio:modGain", &CModGainDef::create, &CObject::bindClass},
    {"audio:param-filter-bypass-group-solo", &CAudioParamFilterBypassGroupSoloDef::create, &CObject::bindClass},
    {"audio:process-link", &CAudioProcessLinkDef::create, &CObject::bindClass},
    // Not among the original tags: product data can declare link states.
    {"audio:process-link-state", &CAudioProcessLinkStateDef::create, &CObject::bindClass},
    {CControlArray::kTag, &CControlArray::create, &CControlArray::bindClass},
    {CGradientBase::kTag, &CGradientBase::create, &CGradientBase::bindClass},
    {CMinMax::kTag, &CMinMax::create, &CMinMax::bindClass},
    {CPicture::kTag, &CPicture::create, &CPicture::bindClass},
    {CSelectorScale::kTag, &CSelectorScale::create, &CSelectorScale::bindClass},
    {CStyle::kTag, &CStyle::create, &CStyle::bindClass},
    {CWinErrorMessage::kTag, &CWinErrorMessage::create, &CWinErrorMessage::bindClass},
    {"", nullptr, nullptr},
};
// The "-item" tags of the array and serial filter generators are here, while "audio:fltgen-array"
// and "audio:fltgen-serial" themselves are in kTable6. Product data that uses a generator together
// with its items therefore depends on both tables being registered.
const CCreatorRecord kTable7[] = {
    {"audio:cvt-percent", &CAudioParamConverterPercent::create, &CObject::bindClass},
    {"audio:fltgen-array-item", &CAudioFilterGenArrayItem::create, &CObject::bindClass},
    {"audio:fltgen-serial-item", &CAudioFilterSerialGenItem::create, &CObject::bindClass},
    {"audio:modNode", &CModNodeDef::create, &CObject::bindClass},
    {"audio:modProcessSwitch", &CModProcessSwitchDef::create, &CObject::bindClass},
    {"audio:param-filter-bypass-os", &CAudioParamFilterBypassOSDef::create, &CObject::bindClass},
    {"audio:viz-collector", &CAudioVizCollector::create, &CObject::bindClass},
    {CDynamicColor::kTag, &CDynamicColor::create, &CDynamicColor::bindClass},
    {CHistory::kTag, &CHistory::create, &CHistory::bindClass},
    {CMouseMoveNotifier::kTag, &CMouseMoveNotifier::create, &CMouseMoveNotifier::bindClass},
    {CPluginControl::kTag, &CPluginControl::create, &CPluginControl::bindClass},
    {CSelectorSharedAttr::kTag, &CSelectorSharedAttr::create, &CSelectorSharedAttr::bindClass},
    {CTextView::kTag, &CTextView::create, &CTextView::bindClass},
    {CValueListAudio::kTag, &CValueListAudio::create, &CValueListAudio::bindClass},
    {CWindowCloser::kTag, &CWindowCloser::create, &CWindowCloser::bindClass},
    {"", nullptr, nullptr},
};
// One class may serve several tags. CFrame is listed here under kShadowTag and in kTable4 under
// kTag, with the same two functions, just as CView has two rows in kTable1. The rows cause no
// difference between such objects, so any difference in behaviour has to come from the object's
// tag or attributes.
const CCreatorRecord kTable8[] = {
    {"audio:cvt-ratio", &CAudioParamConverterRatio::create, &CObject::bindClass},
    {"audio:fltgen-bypass", &CAudioFilterBypassGen::create, &CObject::bindClass},
    {"audio:interface-base", &CAudioInterfaceBase::create, &CAudioInterfaceBase::bindClass},
    {"audio:modInterpolator", &CModInterpolatorDef::create, &CObject::bindClass},
    {"audio:modOutput", &CModOutputDef::create, &CObject::bindClass},
    {"audio:modResampler", &CModResamplerDef::create, &CObject::bindClass},
    {"audio:param-filter-fixedag", &CAudioParamFilterFixedAGDef::create, &CObject::bindClass},
    {"core:attr-doubler", &CAttrDoubler::create, &CAttrDoubler::bindClass},
    {CButtonAB::kTag, &CButtonAB::create, &CButtonAB::bindClass},
    {CDynamicPalette::kTag, &CDynamicPalette::create, &CObject::bindClass},
    {CIntervalTimer::kTag, &CIntervalTimer::create, &CIntervalTimer::bindClass},
    {CMultiChangeDisplay::kTag, &CMultiChangeDisplay::create, &CMultiChangeDisplay::bindClass},
    {CPluginInfoList::kTag, &CPluginInfoList::create, &CPluginInfoList::bindClass},
    {CFrame::kShadowTag, &CFrame::create, &CFrame::bindClass},
    {"ui:textview-p", &CObject::createPlain, &CObject::bindClass},
    // Not among the original tags: the link opener of the information
    // window.
    {CUrlOpener::kTag, &CUrlOpener::create, &CUrlOpener::bindClass},
    {CValueList::kTag, &CValueList::create, &CValueList::bindClass},
    {CWinDrag::kTag, &CWinDrag::create, &CWinDrag::bindClass},
    {"", nullptr, nullptr},
};

// Two kinds of end mark are nested here: this list stops at a null pointer, and each table it
// points to stops at its record without a create function. A walk over all the creators therefore
// needs no counts, but a new table has to be inserted before the nullptr to be seen at all. The
// position in this list is the order of registration.
const CCreatorRecord* const kCreatorTables[] = {kTable1, kTable2, kTable3, kTable4,
                                                kTable5, kTable6, kTable7, kTable8, nullptr};

// The process-wide objects of the subsystems above the core, in build order.
const CProcessService kServices[] = {
    {[] { vizExportTableMutex(); }, shutdownVizExportTable},
    {startupListItemTexts, shutdownListItemTexts},
    {CFileDialog::startup, CFileDialog::shutdown},
    {CImageResizerPool::startup, CImageResizerPool::shutdown},
    {[] { CFftSetupCache::instance(); }, CFftSetupCache::shutdown},
    // Fonts and image sets are decoded when the first editor opens.
    {CEditorResources::startDeferring, CEditorResources::stopDeferring},
    // The bank records decoded later are given back at the teardown: the
    // step is registered here, never at a first decode.
    {[] {}, CSharedBankRecord::forgetDecoded},
    // What the library's writes kept to write the next change.
    {[] {}, CBankListBlock::forget},
    // The library's changes on their way are stored before the records and
    // the stores go (the later step runs first).
    {[] {}, CLibraryStoreQueue::finish},
    {nullptr, nullptr},
};

// The start hook of the product definition. It returns null on success, or the error of the failed
// step with this place added to it. Only the file dialog step can fail the start, because the
// result of the processor detection is dropped. CFileDialog::instance() is dereferenced directly,
// so it has to yield an object by the time this hook runs.
CError* prepareStart(const CString& applicationName)
{
    // Runs first and outside the error check, so the processor is examined even when the step
    // after it fails.
    cpuInit(); // its status only describes the processor
    if (CError* error = CFileDialog::instance()->clearGlobalObjectField(applicationName))
        return CError::add(error, ZEL_HERE);
    // Null is the success value here, so a caller tests the pointer itself and needs no separate
    // status.
    return nullptr;
}

// The values are matched to the fields of CProductDefinition by position, so they have to follow
// the order of its declaration. The first six are all strings, and swapping two of them would
// still compile; the compiler only notices a mix-up between entries of different types.
// "SharedData.xml" is the name of a product-data tree carried in zelProductResources, so the two
// entries have to agree. The definition holds pointers to the tables above and owns nothing.
const CProductDefinition kProduct = {
    kBuildArguments,
    "ZDR-330 by the Kestrelin audio team",
    "Kestrelin",
    "Audio Plug-Ins",
    "ZDR-330",
    "VST3",
    kCreatorTables,
    "SharedData.xml",
    zelProductResources,
    kServices,
    prepareStart,
};

} // namespace

// The module's load function calls this from a constructor function in another source file, and
// the language sets no order between that and run-time initialisers in this one. The definition
// and everything it points to should therefore stay constant-initialised, from literals, addresses
// of functions and lambdas without captures. An entry computed at run time could still be zero
// when start-up reads it.
const CProductDefinition& productDefinition()
{
    // Returned by reference to an object with static storage: nothing is copied, and the caller
    // has nothing to release.
    return kProduct;
}

// Gives access to the same list that the definition carries, without going through the definition.
// Shutdown runs from the last entry back to the first, so CLibraryStoreQueue::finish comes before
// CBankListBlock::forget, then CSharedBankRecord::forgetDecoded, and the viz export table goes
// last. Those first three have an empty start function and are listed only for their place in this
// order. A new service goes after the ones it relies on, so that it is shut down before them.
const CProcessService* productServices()
{
    // The array becomes a plain pointer here and its length is lost, so a caller has to stop at
    // the record whose two functions are null. An entry with nothing to start uses an empty lambda
    // and not a null pointer, which keeps it distinct from that end record.
    return kServices;
}

// Every failure gives the same -1 and leaves the buffer untouched, so a caller cannot tell a
// missing object from a buffer that is too small. An attribute that exists but is empty is no
// failure: it gives 0 and writes just the terminator.
int querySharedAttribute(const char* path, const char* attribute, char* out, int capacity)
{
    // Fetched anew on each call and not kept, so the result reflects the tree as it is now. The
    // tree has to stay alive until the text has been taken from it.
    CObject* shared = CObject::getSharedObject();
    // These tests come before either C string is turned into a CString. Ruling out a capacity of
    // zero or less matters for the size test further down as well: converted to size_t, a negative
    // capacity would become a huge number and let any text pass.
    if (shared == nullptr || path == nullptr || attribute == nullptr || out == nullptr || capacity <= 0)
        return -1;
    // The path names the object from the shared root, for example "shared::project". In the test
    // that follows, the null check has to stay on the left of the ||, since hasAttr is called
    // through the same pointer. Asking hasAttr first is also what separates a missing attribute,
    // which gives -1, from one whose text is empty.
    CObject* object = shared->findObject(CString(path));
    if (object == nullptr || !object->hasAttr(CString(attribute)))
        return -1;
    // Held in a local string because the result of getAttrString is a temporary that ends with
    // this statement, while the length and the bytes are needed in the lines below.
    const std::string text = object->getAttrString(CString(attribute)).toStdString();
    // The one extra byte is for the terminator. The text "ZDR-330" has 7 bytes and needs a
    // capacity of 8: with 8 the call returns 7, with 7 it returns -1. Text is never cut short to
    // fit, so a multi-byte UTF-8 character cannot be split.
    if (text.size() + 1 > size_t(capacity))
        return -1;
    // Copies the terminator along with the text, which c_str() guarantees to be there at index
    // size(). Copying by length and not up to the first zero byte keeps the buffer in step with
    // the returned length, even if the text contains a zero byte.
    std::memcpy(out, text.c_str(), text.size() + 1);
    // The cast cannot overflow: the test above has shown that the size is below capacity, which is
    // itself an int. The terminator is not counted.
    return int(text.size());
}

} // namespace zel
