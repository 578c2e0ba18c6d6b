#pragma once

// The exchange between the library and its rendering helper (vellumio-pdf-render), over the
// helper's standard input and output. Both ends run on the same machine: numbers travel in the
// machine's own byte order. One request per file:
//
//   library -> helper   kRequestMagic, int32 name length, the file name (UTF-8)
//   helper  -> library  int32 status (kStatusOk: int32 page count; kStatusLoadFailed: int32
//                       QPdfDocument::Error; kStatusPageTreeLoops: int32 0)
//   library -> helper   int32 page counted from 1 (0: done with the file)
//   helper  -> library  int32 status (kStatusOk: double width, double height in points,
//                       page rotation applied; kStatusBadPage: nothing more)
//   library -> helper   int32 width, int32 height in pixels (0: done with the file)
//   helper  -> library  int32 status (kStatusOk: `height` lines of `width` RGB32 pixels laid on
//                       white paper; kStatusRenderFailed, kStatusOutOfMemory: nothing more)
//
// After the pixels, an answer other than kStatusOk, or a 0, the helper waits for the next
// request. It keeps the last file it loaded open for the requests that name it again, for as long
// as the file stays as it was (fileIdentity()). It ends as soon as its input ends; the library
// ends it after kStatusRenderFailed or kStatusOutOfMemory, past the deadline, and on any answer
// outside this exchange.

#include <QtGlobal>

namespace vlcnv::render {

inline constexpr quint32 kRequestMagic = 0x32524c56; // "VLR2"

// Longest file name the helper accepts, in bytes.
inline constexpr qint32 kMaxNameBytes = 64 * 1024;

enum Status : qint32 {
    kStatusOk = 0,
    kStatusLoadFailed = 1,
    kStatusBadPage = 2,
    kStatusRenderFailed = 3,
    kStatusOutOfMemory = 4,
    kStatusPageTreeLoops = 5, // loops to no page: refused before the engine is given the file
};

} // namespace vlcnv::render
