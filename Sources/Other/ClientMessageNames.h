#pragma once
// The names of the messages the editor side of the interface receives (base to
// client). Each is the name of the event the interface client runs for it; the
// payloads are documented with the handlers. Senders and receivers use these
// constants, never a literal of their own.

namespace zel::clientmsg {

// Parameters, undo and registries.
inline constexpr char kUpdateUndoHistory[] = "update-undo-history";
inline constexpr char kUpdateParamInfo[] = "update-param-info";
inline constexpr char kUpdateParam[] = "update-param";
inline constexpr char kUpdateRegistry[] = "update-registry";
inline constexpr char kRegistryData[] = "registry-data";

// Audio: visualisation and host information.
inline constexpr char kClearClient[] = "clear-client";
inline constexpr char kStartViz[] = "start-viz";
inline constexpr char kStopViz[] = "stop-viz";
inline constexpr char kUpdateInternalChannelCount[] = "update-internal-channel-count";
inline constexpr char kUpdateGroupCount[] = "update-group-count";
inline constexpr char kUpdateIoChannelCounts[] = "update-io-channel-counts";
inline constexpr char kUpdateSampleRate[] = "update-sample-rate";
inline constexpr char kVizData[] = "viz-data";
inline constexpr char kExportSlotNames[] = "export-slot-names";

} // namespace zel::clientmsg
