#include "Core/CZlibTrail.h"

#include "Core/CCompressedBlock.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/CMemoryReader.h"
#include "Platform/FreshPages.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

namespace zel {

namespace {

constexpr uint32_t kAdlerBase = 65521;
// What deflate data refers back to at most.
constexpr uint32_t kWindowBytes = 32768;
constexpr int kWindowBits = 15;
// Room for a content follows what its stream gave so far, never the stated
// size alone, which a damaged head may inflate: the first room is small, and
// once full the rest is guessed from the stream's ratio so far, with an
// eighth to spare (a preset library packs 80 to 1, random bytes 1 to 1),
// at least twice the room, up to the stated size.
constexpr uint64_t kSpareEighths = 9;
// What the changed stretch of an honest change inflates to at most, per byte
// of its stream, beyond the earlier content's length.
constexpr uint64_t kChangeRatio = 16;
// What zlib's data_type tells at a stop of Z_BLOCK.
constexpr int kAtBlockStart = 128;
constexpr int kInLastBlock = 64;
constexpr int kUnusedBits = 7;

// zlib's inflate state in pooled memory, ended on every path.
struct CInflater {
    explicit CInflater(int windowBits)
    {
        std::memset(&zs, 0, sizeof zs);
        zs.zalloc = zlibAlloc;
        zs.zfree = zlibFree;
        ready = inflateInit2(&zs, windowBits) == Z_OK;
    }
    ~CInflater()
    {
        if (ready)
            inflateEnd(&zs);
    }
    CInflater(const CInflater&) = delete;
    CInflater& operator=(const CInflater&) = delete;

    // Stopped where a deflate block begins, not after the last block.
    bool atBlockStart() const { return (zs.data_type & kAtBlockStart) != 0 && (zs.data_type & kInLastBlock) == 0; }
    uint8_t unusedBits() const { return uint8_t(zs.data_type & kUnusedBits); }

    z_stream zs;
    bool ready = false;
};

uint32_t commonPrefix(const uint8_t* a, const uint8_t* b, uint32_t size)
{
    constexpr uint32_t kStep = 4096;
    uint32_t at = 0;
    while (at + kStep <= size && std::memcmp(a + at, b + at, kStep) == 0)
        at += kStep;
    while (at < size && a[at] == b[at])
        ++at;
    return at;
}

// How many bytes `a` and `b` (of `aSize` and `bSize`) end with alike, at
// most `most`.
uint32_t commonSuffix(const uint8_t* a, uint32_t aSize, const uint8_t* b, uint32_t bSize, uint32_t most)
{
    constexpr uint32_t kStep = 4096;
    uint32_t n = 0;
    while (n + kStep <= most && std::memcmp(a + aSize - n - kStep, b + bSize - n - kStep, kStep) == 0)
        n += kStep;
    while (n < most && a[aSize - n - 1] == b[bSize - n - 1])
        ++n;
    return n;
}

// `content` made `bytes` long in a fresh block, what it holds kept: a
// content is written once and kept, a long one in large pages (each of its
// small pages would cost a fault).
void grow(CBuffer& content, uint32_t bytes)
{
    CBuffer grown;
    grown.setSize(bytes);
    adviseLargePages(grown.data(), grown.size());
    if (!content.isEmpty())
        std::memcpy(grown.data(), content.data(), content.size());
    content = std::move(grown);
}

uint32_t loadBigEndian(const uint8_t* b)
{
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

uint32_t combine(uint32_t first, uint32_t second, uint64_t secondBytes)
{
    return uint32_t(adler32_combine(first, second, z_off_t(secondBytes)));
}

} // namespace

uint32_t CZlibTrail::adlerOfRest(uint32_t whole, uint32_t first, uint64_t restBytes)
{
    // adler32_combine: low = a1 + a2 - 1, high = n * a1 + b1 + b2 - n, each
    // modulo the base, with n the second run's length.
    const int64_t base = kAdlerBase;
    const int64_t n = int64_t(restBytes % kAdlerBase);
    const int64_t a1 = first & 0xFFFF, b1 = first >> 16;
    const int64_t a = whole & 0xFFFF, b = whole >> 16;
    const int64_t a2 = ((a - a1 + 1) % base + base) % base;
    const int64_t b2 = ((b - n * a1 % base - b1 + n) % base + 2 * base) % base;
    return uint32_t(b2 << 16 | a2);
}

// The two ways of reading with a trail: the whole stream, or again after an
// earlier read. False where they do not succeed; the caller then reads the
// block the plain way, which says what is wrong.
class CZlibTrailReader {
public:
    static bool readWhole(const CBuffer& bytes, uint32_t stated, CBuffer& content, CZlibTrail& made);
    static bool readAgain(const CBuffer& bytes, uint32_t stated, const CZlibTrail& earlier,
                          const CBuffer& earlierContent, CBuffer& content, CZlibTrail& made);

private:
    // Where the new bytes' deflate data is the earlier stream's to its end,
    // and where the new stream's check value lies.
    struct CEnds {
        uint32_t same = 0;
        uint32_t check = 0;
    };
    // Whether the inflating of the new bytes, stopped at `q`, meets the
    // earlier stream again there; if so the content's rest is copied and
    // `made` finished.
    static bool rejoin(const CBuffer& bytes, uint32_t stated, const CZlibTrail& earlier, const CBuffer& before,
                       const CEnds& ends, const CZlibTrail::CPoint& q, CBuffer& content, CZlibTrail& made);
};

bool CZlibTrailReader::readWhole(const CBuffer& bytes, uint32_t stated, CBuffer& content, CZlibTrail& made)
{
    CInflater z(kWindowBits);
    if (!z.ready)
        return false;
    z.zs.next_in = const_cast<Bytef*>(bytes.data() + kZlibBlockHeadBytes);
    z.zs.avail_in = bytes.size() - uint32_t(kZlibBlockHeadBytes);
    const uint64_t streamBytes = z.zs.avail_in;
    content = CBuffer();
    grow(content, std::min(stated, CZlibTrail::kMinContentBytes));
    uint32_t done = 0;
    for (;;) {
        if (done == content.size() && done < stated) {
            const uint64_t consumed = streamBytes - z.zs.avail_in;
            const uint64_t guess = consumed == 0 ? 0 : uint64_t(done) * streamBytes / consumed * kSpareEighths / 8;
            grow(content, uint32_t(std::min<uint64_t>(stated, std::max<uint64_t>(guess, uint64_t(done) * 2))));
        }
        z.zs.next_out = content.data() + done;
        z.zs.avail_out = content.size() - done;
        const int rc = inflate(&z.zs, Z_BLOCK);
        done = content.size() - z.zs.avail_out;
        if (rc == Z_STREAM_END)
            break;
        if (rc == Z_BUF_ERROR && z.zs.avail_out == 0 && done < stated)
            continue;
        if (rc != Z_OK)
            return false;
        if (z.atBlockStart())
            made.points_.push_back(
                    {uint32_t(z.zs.next_in - bytes.data()), done, uint32_t(z.zs.adler), z.unusedBits()});
    }
    if (done != stated)
        return false;
    made.end_ = uint32_t(z.zs.next_in - bytes.data());
    made.adler_ = uint32_t(z.zs.adler);
    return true;
}

bool CZlibTrailReader::readAgain(const CBuffer& bytes, uint32_t stated, const CZlibTrail& earlier,
                                 const CBuffer& earlierContent, CBuffer& content, CZlibTrail& made)
{
    const CBuffer& packed = *earlier.packed_;
    const uint32_t size = bytes.size();
    const uint32_t packedSize = packed.size();
    const uint32_t head = uint32_t(kZlibBlockHeadBytes);
    if (size <= head || packedSize <= head)
        return false;
    // The stream's bytes alike up to `same`; from the last block that
    // begins there, inflated anew.
    const uint32_t shorter = std::min(size, packedSize);
    const uint32_t same = head + commonPrefix(bytes.data() + head, packed.data() + head, shorter - head);
    const std::vector<CZlibTrail::CPoint>& points = earlier.points_;
    const auto after = std::upper_bound(points.begin(), points.end(), same,
                                        [](uint32_t at, const CZlibTrail::CPoint& p) { return at < p.in; });
    if (after == points.begin())
        return false;
    const CZlibTrail::CPoint from = *(after - 1);
    // An honest change keeps the content's length near the earlier one's.
    if (stated < from.out || uint64_t(stated) > uint64_t(earlierContent.size()) + uint64_t(size - from.in) * kChangeRatio)
        return false;
    // The deflate data both streams end with, before their check values
    // (which differ with the content); the bytes after the stream are
    // taken to be as many as after the earlier one.
    const uint32_t trailing = packedSize - earlier.end_;
    if (size < head + trailing + 4)
        return false;
    const uint32_t streamEnd = size - trailing - 4;
    const uint32_t earlierEnd = earlier.end_ - 4;
    const uint32_t ends = std::min(streamEnd, earlierEnd);
    const uint32_t sameEnd =
            streamEnd - commonSuffix(bytes.data(), streamEnd, packed.data(), earlierEnd, ends - std::min(same, ends));

    content = CBuffer();
    grow(content, stated);
    std::memcpy(content.data(), earlierContent.data(), from.out);
    CInflater z(-kWindowBits);
    if (!z.ready)
        return false;
    if (from.bits != 0 && inflatePrime(&z.zs, from.bits, bytes.data()[from.in - 1] >> (8 - from.bits)) != Z_OK)
        return false;
    // The content before the block: what its data may refer back to.
    const uint32_t window = std::min(kWindowBytes, from.out);
    if (window > 0 && inflateSetDictionary(&z.zs, content.data() + from.out - window, window) != Z_OK)
        return false;
    made.points_.assign(points.begin(), after);
    z.zs.next_in = const_cast<Bytef*>(bytes.data() + from.in);
    z.zs.avail_in = size - from.in;
    z.zs.next_out = content.data() + from.out;
    z.zs.avail_out = stated - from.out;
    uint32_t inflated = 1; // the Adler-32 of the content inflated now
    uint32_t done = from.out;
    for (;;) {
        const int rc = inflate(&z.zs, Z_BLOCK);
        const uint32_t now = stated - z.zs.avail_out;
        inflated = uint32_t(adler32(inflated, content.data() + done, now - done));
        done = now;
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK)
            return false;
        if (!z.atBlockStart())
            continue;
        const CZlibTrail::CPoint q{uint32_t(z.zs.next_in - bytes.data()), done,
                                   combine(from.adler, inflated, done - from.out), z.unusedBits()};
        made.points_.push_back(q);
        if (rejoin(bytes, stated, earlier, earlierContent, {sameEnd, streamEnd}, q, content, made)) {
            made.reused_ = uint64_t(from.out) + (stated - done);
            return true;
        }
    }
    // Inflated to the stream's end: its trailer follows.
    const uint32_t end = uint32_t(z.zs.next_in - bytes.data());
    if (done != stated || size - end < 4)
        return false;
    const uint32_t trailer = loadBigEndian(bytes.data() + end);
    if (trailer != combine(from.adler, inflated, done - from.out))
        return false;
    made.end_ = end + 4;
    made.adler_ = trailer;
    made.reused_ = from.out;
    return true;
}

bool CZlibTrailReader::rejoin(const CBuffer& bytes, uint32_t stated, const CZlibTrail& earlier, const CBuffer& before,
                              const CEnds& ends, const CZlibTrail::CPoint& q, CBuffer& content, CZlibTrail& made)
{
    // From the byte the block's first bits lie in, the new deflate data is
    // the earlier stream's end.
    if (q.in - (q.bits != 0 ? 1 : 0) < ends.same)
        return false;
    const int64_t shift = int64_t(ends.check) + 4 - int64_t(earlier.end_);
    const int64_t earlierIn = int64_t(q.in) - shift;
    const std::vector<CZlibTrail::CPoint>& points = earlier.points_;
    const auto at = std::lower_bound(points.begin(), points.end(), earlierIn,
                                     [](const CZlibTrail::CPoint& p, int64_t in) { return int64_t(p.in) < in; });
    if (at == points.end() || int64_t(at->in) != earlierIn || at->bits != q.bits)
        return false;
    const CZlibTrail::CPoint& o = *at;
    // The same content before it, as far as deflate data refers back.
    const uint32_t window = std::min(kWindowBytes, q.out);
    if (std::min(kWindowBytes, o.out) != window ||
        std::memcmp(content.data() + q.out - window, before.data() + o.out - window, window) != 0)
        return false;
    const uint32_t rest = before.size() - o.out;
    if (uint64_t(q.out) + rest != stated)
        return false;
    // The new content's check value: what it holds before the point, and
    // the earlier content's rest.
    const uint32_t adler = combine(q.adler, CZlibTrail::adlerOfRest(earlier.adler_, o.adler, rest), rest);
    if (adler != loadBigEndian(bytes.data() + ends.check))
        return false;
    std::memcpy(content.data() + q.out, before.data() + o.out, rest);
    for (auto p = at + 1; p != points.end(); ++p) {
        const uint32_t since = p->out - o.out;
        made.points_.push_back({uint32_t(int64_t(p->in) + shift), q.out + since,
                                combine(q.adler, CZlibTrail::adlerOfRest(p->adler, o.adler, since), since),
                                p->bits});
    }
    made.end_ = ends.check + 4;
    made.adler_ = adler;
    return true;
}

CError* CZlibTrail::read(const std::shared_ptr<const CBuffer>& bytes, uint32_t id,
                         const std::shared_ptr<const CZlibTrail>& earlier, const CBuffer* earlierContent,
                         CBuffer& content, std::shared_ptr<const CZlibTrail>& trail)
{
    trail.reset();
    const CBuffer& in = *bytes;
    uint32_t stated = 0;
    if (in.size() > kZlibBlockHeadBytes && zlibBlockStatedSize(in.data(), id, stated) && stated >= kMinContentBytes &&
        uint64_t(stated) <= uint64_t(in.size() - kZlibBlockHeadBytes) * kMaxInflateRatio) {
        auto made = std::allocate_shared<CZlibTrail>(CPoolStdAllocator<CZlibTrail>());
        const bool sameContent = earlier != nullptr && earlierContent != nullptr &&
            earlier->content_ == earlierContent->data() && earlier->contentBytes_ == earlierContent->size();
        bool done = sameContent && CZlibTrailReader::readAgain(in, stated, *earlier, *earlierContent, content, *made);
        if (!done) {
            made->points_.clear();
            made->reused_ = 0;
            done = CZlibTrailReader::readWhole(in, stated, content, *made);
        }
        if (done) {
            made->packed_ = bytes;
            made->content_ = content.data();
            made->contentBytes_ = content.size();
            trail = std::move(made);
            return nullptr;
        }
    }
    // A short content, or one the shortcuts refused: the plain read has the
    // last word.
    content = CBuffer();
    CMemoryReader reader(in.data(), in.size());
    if (CError* err = reader.readCompressedData(content, id))
        return CError::add(err, ZEL_HERE);
    return nullptr;
}

} // namespace zel
