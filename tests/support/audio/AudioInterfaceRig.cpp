/*
 * Instantiates the interface rig template explicitly for the audio instance fixture.
 */
#include "support/AudioInterfaceRig.h"

namespace zel::test {

template class AudioInterfaceRig<AudioInstanceTree>;

} // namespace zel::test
