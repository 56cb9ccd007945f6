#pragma once
// Any thread; a trail never changes once made.
//
// Reading a record file's zlib block (CCompressedBlock.h) again after the
// file changed, without inflating what did not change. A read notes where
// each deflate block of the stream began: its place in the file's bytes, the
// content before it and that content's Adler-32 (the trail). The next read
// of the file's new bytes inflates from the last such point before the
// first byte that differs; where it then meets a point of the earlier
// stream again, in the bytes both streams end with and with the same 32 KiB
// of content before it (all that deflate data refers back to), the rest of
// the content is the earlier content's rest. The stream's Adler-32 is
// checked whole, combined from the parts. Any zlib stream reads so; one
// written in one go has no point to meet again and is inflated from the
// first change to its end. Whatever the shortcut does not take, or finds
// wrong, is read by CInputStream::readCompressedData, errors and all.

#include "Core/CBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zel {

class CError;

class CZlibTrail {
public:
    // The least content a trail is kept for: a short one is inflated whole.
    static constexpr uint32_t kMinContentBytes = 1u << 20;

    // Where a deflate block began.
    struct CPoint {
        // The file's bytes taken before it (the last one in part while
        // `bits`: its `bits` high bits are the next block's first).
        uint32_t in = 0;
        // The content before it, and that content's Adler-32.
        uint32_t out = 0;
        uint32_t adler = 1;
        uint8_t bits = 0;
    };

    // Reads the zlib block of identifier `id` at the start of `bytes` into
    // `content` as CInputStream::readCompressedData does, with its errors.
    // `earlier` is the trail of an earlier read of the same record and
    // `earlierContent` what that read gave (null: none). `trail` receives
    // this read's trail, null when none is kept (a short content, an error).
    static CError* read(const std::shared_ptr<const CBuffer>& bytes, uint32_t id,
                        const std::shared_ptr<const CZlibTrail>& earlier, const CBuffer* earlierContent,
                        CBuffer& content, std::shared_ptr<const CZlibTrail>& trail);

    // Where the stream's deflate blocks began, in order.
    const std::vector<CPoint>& points() const { return points_; }
    // The bytes of content this read took from the earlier one.
    uint64_t reusedBytes() const { return reused_; }

    // The Adler-32 of the bytes after the first `firstBytes` of a run whose
    // Adler-32 is `whole`, the first part's being `first`, the rest
    // `restBytes` long (adler32_combine undone).
    static uint32_t adlerOfRest(uint32_t whole, uint32_t first, uint64_t restBytes);

private:
    friend class CZlibTrailReader;

    // The file's bytes the trail's stream lies in.
    std::shared_ptr<const CBuffer> packed_;
    std::vector<CPoint> points_;
    // Where the stream ends in the file's bytes (after its Adler-32
    // trailer), and the Adler-32 of the whole content.
    uint32_t end_ = 0;
    uint32_t adler_ = 1;
    // The content this trail is of: where it lay when read, and its length.
    const uint8_t* content_ = nullptr;
    uint32_t contentBytes_ = 0;
    uint64_t reused_ = 0;
};

} // namespace zel
