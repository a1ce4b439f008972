#pragma once

// gzip for test bodies, through zlib as any server would.

#include <QByteArray>

#include <zlib.h>

namespace orvanta::testing {

inline QByteArray gzipped(const QByteArray& data) {
  z_stream z{};
  // 16 + window bits: a gzip wrapper rather than zlib's.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.truncate(qsizetype(z.total_out));
  deflateEnd(&z);
  return out;
}

}  // namespace orvanta::testing
