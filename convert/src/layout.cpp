// SPDX-License-Identifier: MIT
#include "layout.h"

#include <algorithm>
#include <string_view>

#include <platform/kernel/ascii.h>

namespace convert {

int Width(const std::string& utf8) {
  int width = 0;
  for (unsigned char c : utf8) width += (c & 0xC0) != 0x80;
  return width;
}

namespace {

// How many bytes from `from` the character `count` characters further starts.
std::size_t OffsetOf(const std::string& utf8, std::size_t from, int count) {
  std::size_t at = from;
  for (int seen = 0; at < utf8.size(); ++at) {
    if ((static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80) {
      if (seen == count) return at - from;
      ++seen;
    }
  }
  return at - from;
}

struct Word {
  std::vector<Piece> parts;  // the word's pieces, with the blanks that followed it
  int width = 0;
};

}  // namespace

std::vector<SourceLine> Wrap(const std::vector<Piece>& pieces, int width,
                             const std::string& firstIndent, const std::string& restIndent,
                             int* wrapped) {
  // An indent that leaves less than a few columns would leave no room for any text.
  width = std::max(width, Width(restIndent) + 16);
  std::vector<SourceLine> lines;
  SourceLine line{{firstIndent, 0, ""}};
  int column = Width(firstIndent);
  int indentWidth = Width(restIndent);
  auto breakLine = [&] {
    lines.push_back(std::move(line));
    line = {{restIndent, 0, ""}};
    column = indentWidth;
    if (wrapped) ++*wrapped;
  };
  // Neighbours of one colour and target share a piece, so a line holds few of them.
  auto append = [&](std::string text, const Piece& like) {
    column += Width(text);
    if (line.back().colour == like.colour && line.back().target == like.target)
      line.back().text += text;
    else
      line.push_back({std::move(text), like.colour, like.target});
  };
  auto visibleWidth = [](const std::string& text) {
    std::size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? 0 : Width(text) - int(text.size() - end - 1);
  };
  // Each word is placed as soon as the blanks after it end it; a long word is cut by
  // offsets, so time and memory stay linear in the text.
  Word word;
  auto place = [&] {
    if (word.parts.empty()) return;
    const std::string& last = word.parts.back().text;
    int visible = word.width - (Width(last) - visibleWidth(last));
    if (column + visible > width && column > indentWidth) breakLine();
    for (Piece& part : word.parts) {
      // A word wider than a whole line is cut where the line ends.
      int left = visibleWidth(part.text);
      std::size_t from = 0;
      while (column + left > width) {
        int room = width - column;
        if (room <= 0) {
          breakLine();
          continue;
        }
        std::size_t to = from + OffsetOf(part.text, from, room);
        append(part.text.substr(from, to - from), part);
        breakLine();
        from = to;
        left -= room;
      }
      std::string rest = from == 0 ? std::move(part.text) : part.text.substr(from);
      // Blanks past the end of the line would stand at the break; they are dropped.
      int room = std::max(0, width - column);
      if (Width(rest) > room) rest.resize(OffsetOf(rest, 0, room));
      append(std::move(rest), part);
    }
    word = Word();
  };
  // Words are cut at blanks; a word's blanks go with it, so that a run of colour keeps them.
  for (const Piece& piece : pieces) {
    std::size_t start = 0;
    while (start < piece.text.size()) {
      std::size_t blank = piece.text.find(' ', start);
      std::size_t end =
          blank == std::string::npos ? piece.text.size() : piece.text.find_first_not_of(' ', blank);
      if (end == std::string::npos) end = piece.text.size();
      word.parts.push_back({piece.text.substr(start, end - start), piece.colour, piece.target});
      word.width += Width(word.parts.back().text);
      if (blank != std::string::npos) place();
      start = end;
    }
  }
  place();
  lines.push_back(std::move(line));
  return lines;
}

std::string StemOf(const std::string& file) {
  std::string base = file.substr(file.rfind('/') + 1);
  for (const char* suffix : {".gz", ".xz", ".bz2", ".zst"}) {
    std::string_view end(suffix);
    if (base.size() > end.size() && base.compare(base.size() - end.size(), end.size(), end) == 0)
      base.resize(base.size() - end.size());
  }
  std::size_t dot = base.rfind('.');
  return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

std::string NameOf(const std::string& heading) {
  std::string name;
  for (unsigned char c : heading) {
    if (c >= 'A' && c <= 'Z')
      name += ascii::Lower(char(c));
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_')
      name += char(c);
    else if (!name.empty() && name.back() != '-')
      name += '-';
  }
  while (!name.empty() && name.back() == '-') name.pop_back();
  return name.empty() ? "topic" : name;
}

std::string Untabify(const std::string& line) {
  std::string out;
  int column = 0;
  for (unsigned char c : line) {
    if (c == '\t') {
      do out += ' ';
      while (++column % 8 != 0);
    } else if (c >= 0x20 && c != 0x7F) {
      out += char(c);
      if ((c & 0xC0) != 0x80) ++column;
    }
  }
  return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace convert
