#include "Core/CZlibPieces.h"

#include "Core/CCompressedBlock.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

#include <array>

#include <zlib.h>

namespace zel {

namespace {

// zlib's own memory level, as deflateInit takes it.
constexpr int kMemLevel = 8;
// Room a full flush may add beyond deflateBound, and the step the output
// grows by when it was not enough.
constexpr uint32_t kFlushBytes = 64;
constexpr uint32_t kGrowBytes = 1u << 16;

// What a zlib stream holds around its deflate data at the block's level:
// the two-byte header and the final empty block, as zlib writes them for
// a stream of no bytes.
struct CStreamBounds {
    std::array<uint8_t, 2> header{};
    std::array<uint8_t, 16> end{};
    uint32_t endBytes = 0;
    bool made = false;
};

CStreamBounds makeBounds()
{
    CStreamBounds bounds;
    z_stream zs{};
    if (deflateInit(&zs, kZlibBlockLevel) != Z_OK)
        return bounds;
    std::array<uint8_t, 64> out{};
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const uint32_t n = uint32_t(out.size()) - zs.avail_out;
    deflateEnd(&zs);
    // Header, final block, the Adler-32 of nothing.
    constexpr uint32_t kHeaderAndTrailer = 2 + 4;
    if (rc != Z_STREAM_END || n <= kHeaderAndTrailer || n - kHeaderAndTrailer > bounds.end.size())
        return bounds;
    bounds.header = {out[0], out[1]};
    bounds.endBytes = n - kHeaderAndTrailer;
    for (uint32_t i = 0; i < bounds.endBytes; ++i)
        bounds.end[i] = out[2 + i];
    bounds.made = true;
    return bounds;
}

const CStreamBounds& streamBounds()
{
    static const CStreamBounds bounds = makeBounds();
    return bounds;
}

CError* noBounds(const char* path, int32_t line)
{
    return CError::add(nullptr, path, line, CString::empty(),
                       "@zelstr_CZlibPieces_bounds zlib cannot begin or end a stream.");
}

} // namespace

CZlibPieceKey zlibPieceKey(const uint8_t* bytes, uint32_t size)
{
    return {size, uint32_t(adler32(1, bytes, size)), uint32_t(crc32(0, bytes, size))};
}

CZlibPiecePacker::~CZlibPiecePacker()
{
    if (ready_)
        deflateEnd(&zs_);
}

CError* CZlibPiecePacker::pack(const uint8_t* bytes, const CZlibPieceKey& key, CZlibPieceRef& piece)
{
    // One deflate state for every piece: a reset starts each from an
    // empty window.
    if (!ready_) {
        useAllocator();
        const int rc = deflateInit2(&zs_, kZlibBlockLevel, Z_DEFLATED, -MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY);
        if (rc != Z_OK)
            return zlibError(ZEL_HERE, "@zelstr_CZlibPiecePacker_pack_deflateInit zlib deflateInit error %1 (%2).", rc);
        ready_ = true;
    } else if (const int rc = deflateReset(&zs_); rc != Z_OK) {
        return zlibError(ZEL_HERE, "@zelstr_CZlibPiecePacker_pack_deflateReset zlib deflateReset error %1 (%2).", rc);
    }
    auto made = std::allocate_shared<CZlibPiece>(CPoolStdAllocator<CZlibPiece>());
    made->key = key;
    const uint32_t size = key.size;
    CBuffer& out = made->packed;
    out.setSize(uint32_t(deflateBound(&zs_, size)) + kFlushBytes);
    zs_.next_in = const_cast<Bytef*>(bytes);
    zs_.avail_in = size;
    zs_.next_out = out.data();
    zs_.avail_out = out.size();
    // A full flush is complete when it leaves output space unused.
    for (;;) {
        const int rc = deflate(&zs_, Z_FULL_FLUSH);
        if (rc != Z_OK)
            return zlibError(ZEL_HERE, "@zelstr_CZlibPiecePacker_pack_deflate zlib deflate error %1 (%2).", rc);
        if (zs_.avail_in == 0 && zs_.avail_out > 0)
            break;
        const uint32_t used = out.size() - zs_.avail_out;
        out.resize(out.size() + kGrowBytes);
        zs_.next_out = out.data() + used;
        zs_.avail_out = out.size() - used;
    }
    out.resize(out.size() - zs_.avail_out);
    piece = std::move(made);
    return nullptr;
}

CError* writeZlibPieces(COutputStream& out, uint32_t id, const std::vector<CZlibPieceRef>& pieces)
{
    const CStreamBounds& bounds = streamBounds();
    if (!bounds.made)
        return noBounds(ZEL_HERE);
    uint64_t total = 0;
    uLong adler = 1;
    for (const CZlibPieceRef& piece : pieces) {
        total += piece->key.size;
        adler = adler32_combine(adler, piece->key.adler, z_off_t(piece->key.size));
    }
    if (total > kMaxZlibBlockSize)
        return CError::classify(CError::add(nullptr, ZEL_HERE, CString::empty(),
                                            "@zelstr_CZlibPieces_write_TooLarge Data too large for a compressed "
                                            "block (%1 bytes, at most %2 allowed).",
                                            CString::fromInt64(int64_t(total)),
                                            CString::fromInt64(int64_t(kMaxZlibBlockSize))),
                                CError::Kind::TooLarge);
    uint8_t head[kZlibBlockHeadBytes];
    zlibBlockHead(head, id, uint32_t(total));
    CError* error = out.write(head, int32_t(kZlibBlockHeadBytes));
    if (error == nullptr)
        error = out.write(bounds.header.data(), int32_t(bounds.header.size()));
    for (size_t i = 0; error == nullptr && i < pieces.size(); ++i)
        error = out.write(pieces[i]->packed.data(), int32_t(pieces[i]->packed.size()));
    if (error == nullptr)
        error = out.write(bounds.end.data(), int32_t(bounds.endBytes));
    // The stream's check value, most significant byte first.
    const uint8_t trailer[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
    if (error == nullptr)
        error = out.write(trailer, 4);
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

} // namespace zel
