// The OEM character set of help files (code page 437) and its Unicode forms.
//
// Two mappings: OemToUnicode is the character a byte stands for in text that leaves
// the program as data (0x00-0x7F are themselves); OemGlyph is the picture a byte shows
// on screen, which also gives the control bytes 0x00-0x1F and 0x7F a visible glyph, so
// that bytes from a help file never reach a terminal as control codes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/kernel.h"

// 0x00-0x7F map to themselves, 0x80-0xFF through the Unicode CP437 table.
char32_t OemToUnicode(BYTE oem);
// Like OemToUnicode, but 0x01-0x1F and 0x7F give their CP437 pictures and 0x00 a blank.
char32_t OemGlyph(BYTE oem);
// The OEM byte whose character or glyph is the code point, or -1 when there is none.
int UnicodeToOem(char32_t codePoint);

constexpr int kUtf8MaxBytes = 4;
// Writes the UTF-8 form of a code point (U+FFFD for one that has none) and returns the
// number of bytes written, 1 to 4.
int EncodeUtf8(char32_t codePoint, char* out);
// Appends the UTF-8 form of the glyphs (OemGlyph) of `length` OEM bytes: what a help file's
// text shows as, ready for a terminal or a file.
void AppendGlyphsUtf8(std::string* out, const BYTE* oem, std::size_t length);
// Decodes the UTF-8 character at `text`, of which `length` bytes may be read. Returns the
// bytes it takes, or 0 when they are not well-formed UTF-8 (cut short, overlong, a
// surrogate or past U+10FFFF).
int DecodeUtf8(const char* text, std::size_t length, char32_t* codePoint);

// UTF-8 text (a file name, a system message) in OEM bytes for the program's own texts: each
// character as its OEM byte, "?" for one that has none or for bytes that are not UTF-8.
std::string Utf8ToOem(std::string_view utf8);
