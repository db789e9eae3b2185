// SPDX-License-Identifier: MIT
// The terminal input decoder (keys of the xterm, rxvt and Linux console forms and of a
// terminfo table, unknown sequences, reads that cut a sequence, SGR mouse reports) and
// what stands in for colours and glyphs a terminal lacks.
#include <gtest/gtest.h>
#include <platform/terminal/terminal.h>

#include <string>
#include <vector>

namespace {

// Decodes one whole input with a fresh state and an empty key table. The true says that no more
// bytes follow, so a lone ESC O comes out as Alt+O at once. With false, as in the test of cut
// reads, the same two bytes give no event and wait for the rest.
std::vector<backend::Event> Decode(const std::string& bytes) {
  terminal::DecoderState state;
  std::vector<backend::Event> events;
  terminal::DecodeInput(state, bytes.data(), bytes.size(), true, &events);
  return events;
}

TEST(TerminalInput, MouseReports) {
  using backend::Event;
  struct Case {
    const char* bytes;
    Event::Kind kind;  // kNone: no event
    int button, delta;
  };
  for (const Case& c :
       {Case{"\x1b[<64;5;3M", Event::kWheel, 0, -1},
        Case{"\x1b[<65;5;3M", Event::kWheel, 0, 1},  // down, not the middle button
        Case{"\x1b[<0;5;3M", Event::kMouseDown, 0, 0}, Case{"\x1b[<2;5;3m", Event::kMouseUp, 2, 0},
        Case{"\x1b[<32;5;3M", Event::kMouseMove, 0, 0}, Case{"\x1b[<1;5;3M", Event::kNone, 0, 0}}) {
    std::vector<Event> events = Decode(c.bytes);
    if (c.kind == Event::kNone) {
      EXPECT_TRUE(events.empty()) << c.bytes + 1;
      continue;
    }
    ASSERT_EQ(events.size(), 1u) << c.bytes + 1;
    EXPECT_EQ(events[0].kind, c.kind) << c.bytes + 1;
    EXPECT_EQ(events[0].x, 4);
    EXPECT_EQ(events[0].y, 2);
    if (c.kind == Event::kWheel) {
      EXPECT_EQ(events[0].delta, c.delta) << c.bytes + 1;
    } else {
      EXPECT_EQ(events[0].button, c.button) << c.bytes + 1;
    }
  }
}

using backend::Event;
using backend::kAlt;
using backend::kControl;
using backend::kShift;

// One input and the key it must give. The modifiers are compared as a whole, so an extra bit fails
// the case as a missing one does.
struct KeyCase {
  const char* bytes;
  int virtualKey;
  int modifiers;
};

// Every form leaves nothing over: exactly one key event.
void ExpectKeys(const std::vector<KeyCase>& cases, const std::vector<terminal::KeySequence>& keys) {
  for (const KeyCase& c : cases) {
    // A new state for each case, so that bytes kept from one sequence cannot change how the next
    // is read.
    terminal::DecoderState state;
    state.keys = keys;
    std::string bytes = c.bytes;
    std::vector<Event> events;
    // With false the decoder has to know from the bytes alone that the sequence is complete. The
    // return value is the number of bytes used up; a smaller one would mean that part of the key
    // is still waiting.
    EXPECT_EQ(terminal::DecodeInput(state, bytes.data(), bytes.size(), false, &events),
              bytes.size())
        << bytes.substr(1);
    ASSERT_EQ(events.size(), 1u) << bytes.substr(1);
    EXPECT_EQ(events[0].kind, Event::kKey) << bytes.substr(1);
    EXPECT_EQ(events[0].virtualKey, c.virtualKey) << bytes.substr(1);
    EXPECT_EQ(events[0].modifiers, c.modifiers) << bytes.substr(1);
  }
}

// The xterm modifier number is 1 plus a bit set of Shift 1, Alt 2 and Control 4, so "1;5C" is 5 -
// 1 = 4, Control+Right. rxvt changes the last byte instead: $ is Shift, ^ is Control and @ is
// both.
TEST(TerminalInput, KeysOfXtermRxvtAndTheLinuxConsole) {
  ExpectKeys(
      {
          // xterm: SS3 F1-F4, CSI F5-F12, arrows and Home/End in both forms, modifiers.
          {"\x1bOP", VK_F1, 0},
          {"\x1bOQ", VK_F2, 0},
          {"\x1bOR", VK_F3, 0},
          {"\x1bOS", VK_F4, 0},
          {"\x1b[15~", VK_F5, 0},
          {"\x1b[17~", VK_F6, 0},
          {"\x1b[18~", VK_F7, 0},
          {"\x1b[19~", VK_F8, 0},
          {"\x1b[20~", VK_F9, 0},
          {"\x1b[21~", VK_F10, 0},
          {"\x1b[23~", VK_F11, 0},
          {"\x1b[24~", VK_F12, 0},
          {"\x1b[A", VK_UP, 0},
          {"\x1b[B", VK_DOWN, 0},
          {"\x1b[C", VK_RIGHT, 0},
          {"\x1b[D", VK_LEFT, 0},
          {"\x1bOA", VK_UP, 0},
          {"\x1bOD", VK_LEFT, 0},
          {"\x1b[H", VK_HOME, 0},
          {"\x1b[F", VK_END, 0},
          {"\x1bOH", VK_HOME, 0},
          {"\x1bOF", VK_END, 0},
          {"\x1b[1;2P", VK_F1, kShift},
          {"\x1b[1;5C", VK_RIGHT, kControl},
          {"\x1b[5;3~", VK_PRIOR, kAlt},
          {"\x1b[Z", VK_TAB, kShift},
          // rxvt: CSI F1-F4, Home/End as 7~ and 8~, modifiers in the last byte.
          {"\x1b[11~", VK_F1, 0},
          {"\x1b[12~", VK_F2, 0},
          {"\x1b[13~", VK_F3, 0},
          {"\x1b[14~", VK_F4, 0},
          {"\x1b[7~", VK_HOME, 0},
          {"\x1b[8~", VK_END, 0},
          {"\x1b[7$", VK_HOME, kShift},
          {"\x1b[8^", VK_END, kControl},
          {"\x1b[3@", VK_DELETE, kShift | kControl},
          {"\x1b[a", VK_UP, kShift},
          {"\x1b[d", VK_LEFT, kShift},
          {"\x1bOc", VK_RIGHT, kControl},
          // The Linux console: F1-F5 as "ESC [ [" and a letter, Home/End as 1~ and 4~.
          {"\x1b[[A", VK_F1, 0},
          {"\x1b[[B", VK_F2, 0},
          {"\x1b[[C", VK_F3, 0},
          {"\x1b[[D", VK_F4, 0},
          {"\x1b[[E", VK_F5, 0},
          {"\x1b[1~", VK_HOME, 0},
          {"\x1b[4~", VK_END, 0},
          {"\x1b[2~", VK_INSERT, 0},
          {"\x1b[3~", VK_DELETE, 0},
          {"\x1b[5~", VK_PRIOR, 0},
          {"\x1b[6~", VK_NEXT, 0},
      },
      {});
}

TEST(TerminalInput, KeysOfATerminfoTableComeFirst) {
  // The fields are the bytes, the virtual key, the modifiers and a character. "ESC [ 2 J" is a
  // prefix of "ESC [ 2 J K" and stands before it, so taking the first entry that matches would
  // give VK_HOME and leave the K over as a key of its own.
  std::vector<terminal::KeySequence> keys = {
      {"\x1b[[A", VK_F1, 0, 0},           {"\x1b[M~", VK_F10, 0, 0},
      {"\x1b[17;5~", VK_F6, kControl, 0}, {"\x1bOM", VK_RETURN, 0, '\r'},
      {"\x1b[2J", VK_HOME, 0, 0},         {"\x1b[2JK", VK_END, 0, 0},
  };
  ExpectKeys({{"\x1b[[A", VK_F1, 0},
              {"\x1b[M~", VK_F10, 0},  // not a form known without the table
              {"\x1b[17;5~", VK_F6, kControl},
              {"\x1bOM", VK_RETURN, 0},
              {"\x1b[2JK", VK_END, 0},  // the longest sequence wins
              {"\x1b[B", VK_DOWN, 0}},  // the forms known without it still are
             keys);
}

TEST(TerminalInput, UnknownSequencesAreDroppedWhole) {
  for (const char* bytes : {"\x1b[[Z", "\x1b[99~", "\x1b[1;5Y", "\x1b[?1;2c", "\x1bOz", "\x1b[I",
                            "\x1b[200;1;1t", "\x1bO5W"}) {
    // The k shows where the decoder thinks the sequence ends. Stopping early would turn the rest
    // into extra characters, and running on would swallow the k; both break the single event
    // expected below.
    std::string input = std::string(bytes) + "k";
    std::vector<Event> events = Decode(input);
    ASSERT_EQ(events.size(), 1u) << input.substr(1);
    EXPECT_EQ(events[0].character, 'k') << input.substr(1);
  }
}

TEST(TerminalInput, ASequenceCutByAReadIsJoinedWithTheNext) {
  for (const char* bytes : {"\x1b[[C", "\x1b[24~", "\x1bOR", "\x1b[1;5C", "\x1b[<0;5;3M"}) {
    std::string whole = bytes;
    // Tries every cut, from after the ESC to before the last byte: "ESC [ 2 4 ~" has five bytes
    // and is cut after 1, 2, 3 and 4.
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
      terminal::DecoderState state;
      // Just the first input is in the table, so both the table lookup and the built-in forms have
      // to wait for a missing tail.
      state.keys = {{"\x1b[[C", VK_F3, 0, 0}};
      std::vector<Event> events;
      std::string pending = whole.substr(0, cut);
      // Drops what the decoder used and keeps the rest in front of the next read, as a caller
      // must. The call runs before the erase, so it still sees the whole text.
      pending.erase(0,
                    terminal::DecodeInput(state, pending.data(), pending.size(), false, &events));
      // A part of a sequence must not be reported early, for example "ESC [" as Alt+[.
      EXPECT_TRUE(events.empty()) << whole.substr(1) << " cut at " << cut;
      pending += whole.substr(cut);
      EXPECT_EQ(terminal::DecodeInput(state, pending.data(), pending.size(), false, &events),
                pending.size());
      EXPECT_EQ(events.size(), 1u) << whole.substr(1) << " cut at " << cut;
    }
  }
}

TEST(TerminalInput, AltOAndAltBracketWhenNothingFollows) {
  for (const char* bytes : {"\x1bO", "\x1b["}) {
    std::vector<Event> events = Decode(bytes);
    ASSERT_EQ(events.size(), 1u) << bytes + 1;
    EXPECT_EQ(events[0].character, bytes[1]);
    // The mask tests for Alt alone and lets other modifier bits be set.
    EXPECT_EQ(events[0].modifiers & kAlt, kAlt);
  }
}

TEST(TerminalOutput, MonochromeStylesOfTheTopicColoursAndAPick) {
  constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);
  struct Case {
    COLORREF text, background;
    int style;
  };
  // A style is compared as an exact bit set. COLORREF keeps red in its low byte, so in a failure
  // message pure red is printed as ff.
  for (const Case& c : {
           Case{kBlack, kWhite, 0},
           Case{RGB(255, 0, 0), kWhite, terminal::kMonoBold},
           Case{RGB(0, 196, 0), kWhite, terminal::kMonoUnderline},
           Case{RGB(255, 255, 0), kWhite, terminal::kMonoBold | terminal::kMonoUnderline},
           Case{kWhite, kBlack, terminal::kMonoReverse},
           Case{RGB(255, 0, 0), kBlack, terminal::kMonoReverse | terminal::kMonoBold},
           // Picks are shown with text and background swapped: they turn reverse.
           Case{kWhite, RGB(255, 0, 0), terminal::kMonoReverse},
           Case{kWhite, RGB(255, 255, 0), terminal::kMonoReverse},
           Case{RGB(128, 128, 128), RGB(192, 192, 192), terminal::kMonoDim},
           Case{RGB(255, 255, 255), RGB(0, 0, 128), terminal::kMonoReverse},
       })
    EXPECT_EQ(terminal::MonochromeStyle(c.text, c.background), c.style)
        << std::hex << c.text << " on " << c.background;
}

TEST(TerminalOutput, StandInsOutsideUtf8AreNeverBlank) {
  struct Case {
    char32_t glyph;
    char character;
    bool lineDrawing;
  };
  for (const Case& c : {Case{U'┌', 'l', true}, Case{U'─', 'q', true}, Case{U'│', 'x', true},
                        Case{U'┘', 'j', true}, Case{U'╔', 'l', true}, Case{U'░', 'a', true},
                        Case{U'█', '0', true}, Case{U'é', 'e', false}, Case{U'Ä', 'A', false},
                        Case{U'ß', 'B', false}, Case{U'×', 'x', false}, Case{U'▲', '^', false},
                        Case{U'▼', 'v', false}, Case{U'•', '*', false}, Case{U'√', 'v', false},
                        Case{U'■', '#', false}, Case{U'€', '?', false}, Case{U'a', 'a', false},
                        // The letters of the other pages: their bare letter, or one Latin
                        // letter for Cyrillic and Greek.
                        Case{U'ż', 'z', false}, Case{U'Ł', 'L', false}, Case{U'Ж', 'Z', false},
                        Case{U'ы', 'y', false}, Case{U'λ', 'l', false}, Case{U'ά', 'a', false}}) {
    terminal::StandIn standIn = terminal::StandInFor(c.glyph);
    EXPECT_EQ(standIn.character, c.character) << std::hex << unsigned(c.glyph);
    EXPECT_EQ(standIn.lineDrawing, c.lineDrawing) << std::hex << unsigned(c.glyph);
  }
  // Every byte but the blank and the no-break space shows something, in every page.
  for (CodePage page : kCodePages)
    for (int oem = 1; oem < 255; ++oem)
      if (oem != ' ' && OemToUnicode(BYTE(oem), page) != 0xA0) {
        EXPECT_NE(terminal::StandInFor(OemGlyph(BYTE(oem), page)).character, ' ') << oem;
      }
}

}  // namespace
