// SPDX-License-Identifier: MIT
// The OEM character sets of help files (code page 437 and the other DOS pages) and their
// Unicode forms. Every function takes the page; 437 is the default, as it was for the
// machines most help files were written on.
//
// Two mappings: OemToUnicode is the character a byte stands for in text that leaves
// the program as data (0x00-0x7F are themselves); OemGlyph is the picture a byte shows
// on screen, which also gives the control bytes 0x00-0x1F and 0x7F a visible glyph, so
// that bytes from a help file never reach a terminal as control codes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/kernel/kernel.h"

// A code page, by its number.
enum class CodePage : WORD {
  k437 = 437,
  k737 = 737,
  k775 = 775,
  k850 = 850,
  k852 = 852,
  k855 = 855,
  k857 = 857,
  k860 = 860,
  k861 = 861,
  k862 = 862,
  k863 = 863,
  k864 = 864,
  k865 = 865,
  k866 = 866,
  k869 = 869,
};
// The supported pages, in the order they are offered.
constexpr CodePage kCodePages[] = {
    CodePage::k437, CodePage::k737, CodePage::k775, CodePage::k850, CodePage::k852,
    CodePage::k855, CodePage::k857, CodePage::k860, CodePage::k861, CodePage::k862,
    CodePage::k863, CodePage::k864, CodePage::k865, CodePage::k866, CodePage::k869,
};
constexpr int CodePageNumber(CodePage page) { return static_cast<int>(page); }
// Reads a page number ("850"); false, leaving *page alone, for any other text.
bool ParseCodePage(std::string_view text, CodePage* page);
// The page whose letters best explain the bytes from 0x80 up of an OEM text: letters that
// stand together in words rather than box pieces standing alone, small letters not
// followed by capitals, no byte the page leaves undefined. 437 when none does better.
CodePage GuessCodePage(const BYTE* text, std::size_t length);
// "437, 737, ..., 869": the supported pages, for messages.
std::string CodePageList();

// 0x00-0x7F map to themselves, 0x80-0xFF through the page's table (U+FFFD for a byte the
// page leaves undefined).
char32_t OemToUnicode(BYTE oem, CodePage page = CodePage::k437);
// Like OemToUnicode, but 0x01-0x1F and 0x7F give their CP437 pictures (in every page, as
// those machines drew them) and 0x00 a blank.
char32_t OemGlyph(BYTE oem, CodePage page = CodePage::k437);
// The OEM byte whose character or glyph is the code point, or -1 when there is none.
int UnicodeToOem(char32_t codePoint, CodePage page = CodePage::k437);
// The byte of the letter's capital in the same page: a-z to A-Z and, from 0x80 up, the
// page's own letters (é to É in 850, ж to Ж in 866). Any other byte, and a letter whose
// capital the page lacks, is itself.
BYTE FoldLetterCase(BYTE oem, CodePage page);
// FoldLetterCase of every byte, 256 entries, for the loops that fold whole texts.
const BYTE* LetterCaseFold(CodePage page);

constexpr int kUtf8MaxBytes = 4;
// Writes the UTF-8 form of a code point (U+FFFD for one that has none) and returns the
// number of bytes written, 1 to 4.
int EncodeUtf8(char32_t codePoint, char* out);
// Appends the UTF-8 form of the glyphs (OemGlyph) of `length` OEM bytes: what a help file's
// text shows as, ready for a terminal or a file.
void AppendGlyphsUtf8(std::string* out, const BYTE* oem, std::size_t length,
                      CodePage page = CodePage::k437);
// Decodes the UTF-8 character at `text`, of which `length` bytes may be read. Returns the
// bytes it takes, or 0 when they are not well-formed UTF-8 (cut short, overlong, a
// surrogate or past U+10FFFF).
int DecodeUtf8(const char* text, std::size_t length, char32_t* codePoint);

// UTF-8 text (a file name, a system message) in OEM bytes for the program's own texts: each
// character as its OEM byte, "?" for one that has none or for bytes that are not UTF-8.
std::string Utf8ToOem(std::string_view utf8, CodePage page = CodePage::k437);
