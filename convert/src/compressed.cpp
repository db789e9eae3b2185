// SPDX-License-Identifier: MIT
// Each decoder runs in steps of a fixed output block and stops as soon as the output would
// pass its bound, so that a small file that expands without end costs only the bound.
#include "convert/compressed.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>

namespace convert {

namespace {

constexpr std::size_t kBlock = 64 * 1024;

struct Signature {
  std::string_view magic;
  std::string_view name;
};

constexpr Signature kSignatures[] = {
    {"\x1F\x8B", "gzip"},
    {std::string_view("\xFD"
                      "7zXZ\0",
                      6),
     "xz"},
    {"BZh", "bzip2"},
    {"\x28\xB5\x2F\xFD", "zstd"},
};

// The outcome of one decoder: its text, or the reason it stopped.
struct Decoded {
  std::string text;
  std::string reason;
};

std::string TooLarge(std::size_t most) {
  return "holds more than " + std::to_string(most >> 20) +
         " MB uncompressed, the most tarnhelp reads";
}

Decoded Gunzip(std::string_view in, std::size_t most) {
  Decoded out;
  z_stream stream{};
  // 16 + 15: a gzip header and the largest window.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
    return {"", "the gzip decoder could not start"};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  stream.avail_in = uInt(in.size());
  std::string block(kBlock, '\0');
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(block.data());
    stream.avail_out = uInt(block.size());
    int status = inflate(&stream, Z_NO_FLUSH);
    out.text.append(block.data(), block.size() - stream.avail_out);
    if (out.text.size() > most) {
      out.reason = TooLarge(most);
      break;
    }
    if (status == Z_STREAM_END) {
      // Members written one after another are one file to gzip.
      if (stream.avail_in == 0 || static_cast<unsigned char>(*stream.next_in) != 0x1F) break;
      inflateReset(&stream);
      continue;
    }
    if (status == Z_BUF_ERROR && stream.avail_in == 0) {
      out.reason = "the gzip data is cut short";
      break;
    }
    if (status != Z_OK) {
      out.reason = std::string("the gzip data is damaged") +
                   (stream.msg ? std::string(": ") + stream.msg : "");
      break;
    }
  }
  inflateEnd(&stream);
  return out;
}

Decoded Unxz(std::string_view in, std::size_t most) {
  Decoded out;
  lzma_stream stream = LZMA_STREAM_INIT;
  // The decoder's memory is bounded as the output is: a file cannot ask for more.
  if (lzma_stream_decoder(&stream, std::uint64_t{1} << 30, LZMA_CONCATENATED) != LZMA_OK)
    return {"", "the xz decoder could not start"};
  stream.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
  stream.avail_in = in.size();
  std::string block(kBlock, '\0');
  for (lzma_action action = LZMA_RUN;;) {
    if (stream.avail_in == 0) action = LZMA_FINISH;
    stream.next_out = reinterpret_cast<std::uint8_t*>(block.data());
    stream.avail_out = block.size();
    lzma_ret status = lzma_code(&stream, action);
    out.text.append(block.data(), block.size() - stream.avail_out);
    if (out.text.size() > most) {
      out.reason = TooLarge(most);
      break;
    }
    if (status == LZMA_STREAM_END) break;
    if (status == LZMA_BUF_ERROR) {
      out.reason = "the xz data is cut short";
      break;
    }
    if (status != LZMA_OK) {
      out.reason = status == LZMA_MEMLIMIT_ERROR ? "the xz data asks for too much memory"
                                                 : "the xz data is damaged";
      break;
    }
  }
  lzma_end(&stream);
  return out;
}

Decoded Bunzip2(std::string_view in, std::size_t most) {
  Decoded out;
  std::string block(kBlock, '\0');
  std::size_t used = 0;
  // Streams written one after another are one file to bzip2.
  while (used < in.size() && out.reason.empty()) {
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
      return {"", "the bzip2 decoder could not start"};
    std::string_view rest = in.substr(used);
    stream.next_in = const_cast<char*>(rest.data());
    stream.avail_in = unsigned(std::min<std::size_t>(rest.size(), UINT32_MAX));
    for (;;) {
      stream.next_out = block.data();
      stream.avail_out = unsigned(block.size());
      int status = BZ2_bzDecompress(&stream);
      out.text.append(block.data(), block.size() - stream.avail_out);
      if (out.text.size() > most) {
        out.reason = TooLarge(most);
        break;
      }
      if (status == BZ_STREAM_END) break;
      if (status == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0) {
        out.reason = "the bzip2 data is cut short";
        break;
      }
      if (status != BZ_OK) {
        out.reason = "the bzip2 data is damaged";
        break;
      }
    }
    used += rest.size() - stream.avail_in;
    BZ2_bzDecompressEnd(&stream);
    if (in.substr(used).rfind("BZh", 0) != 0) break;
  }
  return out;
}

Decoded Unzstd(std::string_view in, std::size_t most) {
  Decoded out;
  ZSTD_DStream* stream = ZSTD_createDStream();
  if (!stream) return {"", "the zstd decoder could not start"};
  // A frame may ask for a window of up to 2^27 bytes, the most zstd writes by default
  // beyond --long; larger ones are refused rather than allocated.
  ZSTD_DCtx_setParameter(stream, ZSTD_d_windowLogMax, 27);
  ZSTD_inBuffer input{in.data(), in.size(), 0};
  std::string block(kBlock, '\0');
  std::size_t pending = 1;  // nonzero while a frame is unfinished
  while (input.pos < input.size || pending != 0) {
    ZSTD_outBuffer output{block.data(), block.size(), 0};
    std::size_t before = input.pos;
    pending = ZSTD_decompressStream(stream, &output, &input);
    if (ZSTD_isError(pending)) {
      out.reason = std::string("the zstd data is damaged: ") + ZSTD_getErrorName(pending);
      break;
    }
    out.text.append(block.data(), output.pos);
    if (out.text.size() > most) {
      out.reason = TooLarge(most);
      break;
    }
    if (pending != 0 && input.pos == input.size && before == input.pos && output.pos == 0) {
      out.reason = "the zstd data is cut short";
      break;
    }
  }
  ZSTD_freeDStream(stream);
  return out;
}

}  // namespace

std::string_view CompressionOf(std::string_view bytes) {
  for (const Signature& signature : kSignatures)
    if (bytes.substr(0, signature.magic.size()) == signature.magic) {
      // "BZh" is followed by the block size, a digit from 1 to 9.
      if (signature.name == "bzip2" && (bytes.size() < 4 || bytes[3] < '1' || bytes[3] > '9'))
        continue;
      return signature.name;
    }
  return "";
}

bool Uncompress(std::string* bytes, std::size_t most, std::string* reason) {
  std::string_view kind = CompressionOf(*bytes);
  if (kind.empty()) return true;
  Decoded decoded = kind == "gzip"    ? Gunzip(*bytes, most)
                    : kind == "xz"    ? Unxz(*bytes, most)
                    : kind == "bzip2" ? Bunzip2(*bytes, most)
                                      : Unzstd(*bytes, most);
  if (!decoded.reason.empty()) {
    *reason = decoded.reason;
    return false;
  }
  *bytes = std::move(decoded.text);
  return true;
}

}  // namespace convert
