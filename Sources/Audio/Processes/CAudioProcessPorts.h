#pragma once
// Audio thread or main thread, whichever owns the instance's graph at the
// moment (never both): the wiring records of the process graph. No lock.
//
// Audio flows from a producer's output into a connection that lives on the
// target's input port; the producer writes the blocks and the format, the
// target reads them. A channel id is output port x 16 + channel (channel 0 to
// 15, ids below 32, so a producer has at most two output ports); a
// connection takes only the channels of its source port.
//
// The same channel record serves as a connection's channel descriptor and as
// an input port's channel record, so that a pointer to either leads to the
// channel's block.

#include "Audio/Processes/CDSPModDelay.h"
#include "Core/CArray.h"

#include <cstdint>

namespace zel {

class CAudioProcessBase;

constexpr int32_t kAudioPortChannels = 16;        // channels of one input or output port
constexpr int32_t kAudioChannelIds = 32;          // channel ids 0 to 31
constexpr int32_t kAudioConnectionChannels = 32;  // descriptors of one connection
constexpr int32_t kAudioProcessTargets = 16;      // targets of one process

inline int32_t audioChannelOfId(int32_t id)
{
    return id & (kAudioPortChannels - 1);
}
inline int32_t audioPortOfId(int32_t id)
{
    return id >> 4;
}

// One output channel as a producer describes it.
struct CAudioFormatEntry {
    int32_t id = 0;      // output port x 16 + channel
    uint32_t group = 0;  // channel group
    int32_t latency = 0; // samples at the producer's output rate
};

struct CAudioProcessChannel {
    // Connection: channel id & 15. Port record: channel number, kFree when
    // the record is unused.
    int32_t channel = kFree;
    uint32_t group = 0;      // port record: the group of the channel's first source
    int32_t latency = 0;     // connection: at the producer's output; port record: the input latency
    int32_t outputPort = 0;  // connection: id >> 4
    int32_t sourceCount = 0; // port record: incoming connections that carry the channel
    // Connection: the block delivered for the current block (one reference,
    // the consumer's). Port record: the combined block of several sources.
    double* block = nullptr;

    static constexpr int32_t kFree = -1;
};

// The delay line that aligns one input channel to the process's input
// latency; owned by the connection that carries the channel.
struct CAudioAlignDelay {
    int32_t channel = 0;
    uint32_t group = 0;
    CAudioProcessChannel* descriptor = nullptr;
    CDSPModDelay line;
};

class CAudioProcessConnection {
public:
    // A connection of the consumer whose format counter is given, taking the
    // producer's output port `sourcePort`: rate 1.0, no channels.
    CAudioProcessConnection(int32_t sourcePort, uint32_t* formatCounter);
    // Releases blocks still held and destroys the delay records.
    ~CAudioProcessConnection();
    CAudioProcessConnection(const CAudioProcessConnection&) = delete;
    CAudioProcessConnection& operator=(const CAudioProcessConnection&) = delete;

    // The descriptor of a channel id, or null.
    CAudioProcessChannel* descriptorOf(int32_t id) const
    {
        return id >= 0 && id < kAudioChannelIds ? table[id] : nullptr;
    }
    bool carries(const CAudioProcessChannel& d) const { return d.outputPort == sourcePort; }
    // Releases the block of every descriptor.
    void releaseBlocks();
    // Destroys the delay records from `first` on.
    void dropDelays(int32_t first);

    int32_t sourcePort;
    uint32_t* formatCounter; // the consumer's
    double sampleRate = 1.0;
    int32_t channelCount = 0;
    CAudioProcessChannel channels[kAudioConnectionChannels];
    CAudioProcessChannel* table[kAudioChannelIds] = {}; // by channel id
    int32_t blockLength = 0;                            // frames, written by whoever delivers
    CArray<CAudioAlignDelay*, 4> delays;                // owned; empty places are null
};

// A composite's input port passed straight on to a target's input port.
struct CAudioPortForward {
    CAudioProcessBase* target = nullptr;
    int32_t targetPort = 0;
    CAudioProcessConnection* connection = nullptr; // on the target's port
};

struct CAudioInputPort {
    explicit CAudioInputPort(int32_t portId) : id(portId) {}
    // Destroys the forward entries and the incoming connections.
    ~CAudioInputPort();
    CAudioInputPort(const CAudioInputPort&) = delete;
    CAudioInputPort& operator=(const CAudioInputPort&) = delete;

    bool isEmpty() const { return connections.isEmpty() && forwards.isEmpty(); }
    // The block of channel k for the current block.
    double* block(int32_t k) const { return refs[k] != nullptr ? refs[k]->block : nullptr; }
    // Points no channel anywhere (its sources are gone until the next evaluation).
    void forgetRefs();

    int32_t id;
    CArray<CAudioProcessConnection*, 4> connections; // owned
    CArray<CAudioPortForward, 4> forwards;
    // Where channel k's block is found: its single source's descriptor, or
    // the record k when several sources are combined.
    CAudioProcessChannel* refs[kAudioPortChannels] = {};
    CAudioProcessChannel records[kAudioPortChannels];
    int32_t channelCount = 0;
    uint32_t changeCounter = 0; // above 0: the forwards must receive the port's format
};

} // namespace zel
