// SPDX-License-Identifier: MIT
// wsprintf and the string helpers.
#include <platform/user/user.h>

#include <cstring>

#include <platform/kernel/ascii.h>

namespace {

// Formats text into a buffer of known size and offers small string helpers that treat a null
// source as empty. wvsprintf walks the format, makes digits with Digits and pads with PutPadded;
// its characters go through Output, which drops those that do not fit. lstrcpy and lstrcat take no
// size, so the caller must provide the room.
struct Output {
  char* buffer;
  std::size_t size;
  std::size_t length = 0;
  void Put(char c) {
    // Keeps one byte free for the terminator: a size of 4 holds 3 characters.
    if (length + 1 < size) buffer[length++] = c;
  }
};

void PutPadded(Output& out, const char* text, std::size_t length, int width, bool left, char pad) {
  int fill = width > int(length) ? width - int(length) : 0;
  // The sign goes ahead of the zeros, so -5 with "%04d" gives "-005".
  if (!left && pad == '0' && length > 0 && text[0] == '-') {
    out.Put('-');
    ++text;
    --length;
  }
  if (!left)
    for (int i = 0; i < fill; ++i) out.Put(pad);
  for (std::size_t i = 0; i < length; ++i) out.Put(text[i]);
  if (left)
    for (int i = 0; i < fill; ++i) out.Put(' ');
}

// Digits come out lowest first and are then turned round. Zero still gives "0", and no terminator
// is written.
std::size_t Digits(char* out, unsigned long long value, unsigned base, bool upper) {
  char reversed[32];
  std::size_t count = 0;
  do {
    unsigned digit = unsigned(value % base);
    reversed[count++] = char(digit < 10 ? '0' + digit : (upper ? 'A' : 'a') + digit - 10);
    value /= base;
  } while (value);
  for (std::size_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

}  // namespace

int wvsprintf(char* buffer, std::size_t size, const char* format, const LPARAM* arguments,
              std::size_t count) {
  if (!buffer || size == 0) return 0;
  Output out{buffer, size};
  std::size_t next = 0;
  // Arguments past count read as 0, so a missing %d prints 0 and a missing %s prints "(null)".
  auto argument = [&]() -> LPARAM { return next < count ? arguments[next++] : 0; };
  for (const char* p = format ? format : ""; *p; ++p) {
    if (*p != '%') {
      out.Put(*p);
      continue;
    }
    ++p;
    bool left = false;
    char pad = ' ';
    if (*p == '-') {
      left = true;
      ++p;
    }
    if (*p == '0') {
      pad = '0';
      ++p;
    }
    int width = 0;
    while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    // Every integer is 32 bits here, so 'l' changes nothing.
    if (*p == 'l') ++p;
    char digits[40];
    switch (*p) {
      case 's': {
        const char* text = reinterpret_cast<const char*>(argument());
        if (!text) text = "(null)";
        PutPadded(out, text, std::strlen(text), width, left, ' ');
        break;
      }
      case 'c': {
        char c = char(argument());
        PutPadded(out, &c, 1, width, left, ' ');
        break;
      }
      case 'd':
      case 'i': {
        // Cut to 32 bits, then widened, so negating -2147483648 does not overflow.
        long long value = (long long)(std::int32_t)argument();
        std::size_t n = 0;
        if (value < 0) digits[n++] = '-';
        n += Digits(digits + n, (unsigned long long)(value < 0 ? -value : value), 10, false);
        PutPadded(out, digits, n, width, left, pad);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        LPARAM raw = argument();
        unsigned long long value = (unsigned long long)(std::uint32_t)raw;
        std::size_t n = Digits(digits, value, *p == 'u' ? 10 : 16, *p == 'X');
        PutPadded(out, digits, n, width, left, pad);
        break;
      }
      case '\0':
        // The format ended inside a specifier; stepping back lets the loop's own increment land on
        // the terminator.
        --p;
        break;
      default:
        // An unknown letter prints itself, which is also how "%%" gives one percent sign.
        out.Put(*p);
        break;
    }
  }
  buffer[out.length] = '\0';
  return int(out.length);
}

int lstrlen(const char* text) { return text ? int(std::strlen(text)) : 0; }

int lstrcmp(const char* a, const char* b) {
  int result = std::strcmp(a ? a : "", b ? b : "");
  // strcmp promises only the sign, so the result is reduced to -1, 0 or 1.
  return result < 0 ? -1 : result > 0 ? 1 : 0;
}

int lstrcmpi(const char* a, const char* b) {
  a = a ? a : "";
  b = b ? b : "";
  return ascii::Compare(a, b);
}

char* lstrcpy(char* destination, const char* source) {
  return std::strcpy(destination, source ? source : "");
}

char* lstrcat(char* destination, const char* source) {
  return std::strcat(destination, source ? source : "");
}

// Changes the text in place; null is returned unchanged.
char* AnsiUpper(char* text) {
  for (char* p = text; p && *p; ++p) *p = ascii::Upper(*p);
  return text;
}

char* AnsiLower(char* text) {
  for (char* p = text; p && *p; ++p) *p = ascii::Lower(*p);
  return text;
}
