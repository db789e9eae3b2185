// SPDX-License-Identifier: MIT
#include "json.h"

#include <cstdio>
#include <cstring>

#include "help_file.h"
#include "platform/kernel/oem.h"

namespace {

void AppendNumber(std::string* out, unsigned value) { *out += std::to_string(value); }

void AppendAttributes(std::string* out, const LineRecordView& line) {
  *out += '[';
  for (WORD i = 0; i < line.pairCount; ++i) {
    if (i) *out += ", ";
    *out += '[';
    AppendNumber(out, line.pairs[2 * i]);
    *out += ", ";
    AppendNumber(out, line.pairs[2 * i + 1]);
    *out += ']';
  }
  *out += ']';
}

// A cross-reference is a context string ended by its NUL, or a 0 byte and a 16-bit
// little-endian topic low word; NextHotspotRecord hands out only whole records.
void AppendHotspots(std::string* out, const LineRecordView& line, CodePage page) {
  *out += '[';
  const BYTE* end = line.hotspots + line.hotspotBytes;
  const BYTE* at = line.hotspots;
  BYTE first = 0;
  BYTE last = 0;
  const BYTE* target = nullptr;
  bool any = false;
  while (at && at < end) {
    const BYTE* next = NextHotspotRecord(at, end, &first, &last, &target);
    if (!next) break;
    *out += any ? ", " : "";
    any = true;
    *out += "{\"first\": ";
    AppendNumber(out, first);
    *out += ", \"last\": ";
    AppendNumber(out, last);
    if (target[0] == 0) {
      *out += ", \"number\": ";
      AppendNumber(out, Le16(target + 1));
    } else {
      const BYTE* nul = static_cast<const BYTE*>(std::memchr(target, 0, next - target));
      *out += ", \"target\": ";
      AppendJsonString(out, target, (nul ? nul : next) - target, page);
    }
    *out += '}';
    at = next;
  }
  *out += ']';
}

void AppendJsonLine(std::string* out, const LineRecordView& line, CodePage page) {
  *out += "{\"text\": ";
  AppendJsonString(out, line.text, line.textLength, page);
  *out += ", \"attrs\": ";
  AppendAttributes(out, line);
  *out += ", \"hotspots\": ";
  AppendHotspots(out, line, page);
  *out += '}';
}

}  // namespace

void AppendJsonString(std::string* out, const BYTE* text, std::size_t length, CodePage page) {
  *out += '"';
  char utf8[kUtf8MaxBytes];
  for (std::size_t i = 0; i < length; ++i) {
    BYTE byte = text[i];
    if (byte == '"' || byte == '\\') {
      *out += '\\';
      *out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      *out += escape;
    } else {
      out->append(utf8, EncodeUtf8(OemToUnicode(byte, page), utf8));
    }
  }
  *out += '"';
}

void AppendJsonString(std::string* out, const std::string& text, CodePage page) {
  AppendJsonString(out, reinterpret_cast<const BYTE*>(text.data()), text.size(), page);
}

void AppendJsonLines(std::string* out, std::vector<BYTE>& decoded, const char* separator,
                     CodePage page) {
  *out += "\"lines\": [";
  bool any = false;
  ForEachLine(decoded, 1, [&](const LineRecordView& line) {
    if (any) *out += ',';
    *out += separator;
    any = true;
    AppendJsonLine(out, line, page);
  });
  *out += ']';
}

void AppendJsonTopic(std::string* out, const std::string& name, std::vector<BYTE>& decoded,
                     CodePage page) {
  *out += "{\"name\": ";
  AppendJsonString(out, name, page);
  *out += ", ";
  AppendJsonLines(out, decoded, "\n    ", page);
  *out += '}';
}

void AppendFormat(std::string* out) {
  *out += "{\"format\": \"";
  *out += kJsonFormat;
  *out += '"';
}

void AppendJsonStringList(std::string* out, const std::vector<std::string>& texts, CodePage page) {
  *out += '[';
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) *out += ", ";
    AppendJsonString(out, texts[i], page);
  }
  *out += ']';
}

void AppendTopicFields(std::string* out, const TopicPlace& place, const std::string& title) {
  *out += "\"file\": ";
  AppendJsonUtf8(out, place.file);
  *out += ", \"database\": " + std::to_string(place.database);
  *out += ", \"index\": " + std::to_string(place.index);
  *out += ", \"name\": ";
  CodePage page = GetDatabaseCodePage(place.cn);
  AppendJsonString(out, TopicName(place.cn), page);
  *out += ", \"names\": ";
  AppendJsonStringList(out, place.names, page);
  *out += ", \"title\": ";
  AppendJsonString(out, title, page);
}

void AppendJsonUtf8(std::string* out, const std::string& text) {
  *out += '"';
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      *out += '\\';
      *out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      *out += escape;
    } else if (c >= 0x80) {
      // A path need not be UTF-8; a byte that is not stands as U+FFFD, so the JSON stays valid.
      char32_t point;
      int used = DecodeUtf8(text.data() + i, text.size() - i, &point);
      if (used > 0) {
        out->append(text, i, static_cast<std::size_t>(used));
        i += static_cast<std::size_t>(used);
        continue;
      }
      *out += "\ufffd";
    } else {
      *out += static_cast<char>(c);
    }
    ++i;
  }
  *out += '"';
}
