#pragma once
// The descriptors this process holds open, for the checks that open and
// close editors: counted once the process is settled, i.e. no child
// process of its own runs any more (a help check of the file chooser's
// program, which an editor asks ahead of need and a closed editor leaves to
// end on its own, holds descriptors while its program runs).

namespace zel::x11check {

// How long a closed editor's process may take to settle: the file chooser's
// program asked for its help as the editor opened, on a busy machine.
constexpr int kDescriptorsSettleMs = 15000;

// The entries of /proc/self/fd; -1 when it cannot be read.
int openDescriptorCount();

// The count once no child process of ours runs and the count is `expected`
// (or, with a negative `expected`, the same at two looks a slice apart);
// the count at the end of `waitMs` when that does not come. A descriptor
// left open for good is still counted.
int settledDescriptorCount(int expected, int waitMs);

} // namespace zel::x11check
