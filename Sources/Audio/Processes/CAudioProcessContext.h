#pragma once
// Main thread while the plug-in wrapper builds the instance; read-only
// afterwards, by whichever thread runs the instance's graph.
//
// The instance's block of shared services handed unchanged to every process
// of its graph: the plug-in wrapper owns it and fills it before it creates the
// main and output processes; process creation passes it on to every child.

namespace zel {

class CAudioBufferPool;
class CAudioBufferPoolSet;
class CAudioEnv;
class CAudioParamCollector;
class CAudioVizCollector;
class CDCDAWContext;

struct CAudioProcessContext {
    CAudioEnv* env = nullptr;
    CAudioBufferPoolSet* poolSet = nullptr;
    CAudioParamCollector* collector = nullptr; // owns the runtime parameters the processes bind
    CAudioVizCollector* vizCollector = nullptr;
    CAudioBufferPool* pool0 = nullptr; // the pool every process of the graph takes its blocks from
    CDCDAWContext* opContext = nullptr; // lends the filter operations their call records; may be null
};

} // namespace zel
