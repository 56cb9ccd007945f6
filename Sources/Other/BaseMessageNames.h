#pragma once
// The names of the messages the audio side of the interface receives (client
// to base). Each is the name of the event the interface base runs for it; the
// payloads are documented with the handlers. Senders and receivers use these
// constants, never a literal of their own.

namespace zel::basemsg {

// Parameters and undo.
inline constexpr char kRequestUndoHistory[] = "request-undo-history";
inline constexpr char kListenParam[] = "listen-param";
inline constexpr char kUnlistenParam[] = "unlisten-param";
inline constexpr char kChangeParam[] = "change-param";
inline constexpr char kResetParam[] = "reset-param";
inline constexpr char kCreateUndoData[] = "create-undo-data";
inline constexpr char kRemoveUndoData[] = "remove-undo-data";
inline constexpr char kSubmitUndoData[] = "submit-undo-data";
inline constexpr char kSetUndoHistoryPos[] = "set-undo-history-pos";

// Registries and presets.
inline constexpr char kListenRegistry[] = "listen-registry";
inline constexpr char kUnlistenRegistry[] = "unlisten-registry";
inline constexpr char kSetCurrentProgram[] = "set-current-program";
inline constexpr char kRenamePreset[] = "rename-preset";
inline constexpr char kActivateFactoryPreset[] = "activate-factory-preset";
inline constexpr char kActivatePreset[] = "activate-preset";
inline constexpr char kRequestPreset[] = "request-preset";
inline constexpr char kRequestBank[] = "request-bank";
inline constexpr char kSetDefaultPreset[] = "set-default-preset";
inline constexpr char kActivateDefaultPreset[] = "activate-default-preset";
inline constexpr char kExchangeShadowPreset[] = "exchange-shadow-preset";
inline constexpr char kUpdateShadowPreset[] = "update-shadow-preset";

// Audio: visualisation and host information.
inline constexpr char kListenViz[] = "listen-viz";
inline constexpr char kUnlistenViz[] = "unlisten-viz";
inline constexpr char kRequestVizData[] = "request-viz-data";
inline constexpr char kRequestExportSlotNames[] = "request-export-slot-names";
inline constexpr char kRequestInternalChannelCount[] = "request-internal-channel-count";
inline constexpr char kRequestGroupCount[] = "request-group-count";
inline constexpr char kRequestIoChannelCounts[] = "request-io-channel-counts";
inline constexpr char kRequestSampleRate[] = "request-sample-rate";
inline constexpr char kImportChannelLabels[] = "import-channel-labels";

} // namespace zel::basemsg
