// The terminal input decoder: SGR mouse reports.
#include <gtest/gtest.h>
#include <platform/terminal.h>

#include <string>
#include <vector>

namespace {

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
  for (const Case& c : {Case{"\x1b[<64;5;3M", Event::kWheel, 0, -1},
                        Case{"\x1b[<65;5;3M", Event::kWheel, 0, 1},  // down, not the middle button
                        Case{"\x1b[<0;5;3M", Event::kMouseDown, 0, 0},
                        Case{"\x1b[<2;5;3m", Event::kMouseUp, 2, 0},
                        Case{"\x1b[<32;5;3M", Event::kMouseMove, 0, 0},
                        Case{"\x1b[<1;5;3M", Event::kNone, 0, 0}}) {
    std::vector<Event> events = Decode(c.bytes);
    if (c.kind == Event::kNone) {
      EXPECT_TRUE(events.empty()) << c.bytes + 1;
      continue;
    }
    ASSERT_EQ(events.size(), 1u) << c.bytes + 1;
    EXPECT_EQ(events[0].kind, c.kind) << c.bytes + 1;
    EXPECT_EQ(events[0].x, 4);
    EXPECT_EQ(events[0].y, 2);
    if (c.kind == Event::kWheel) EXPECT_EQ(events[0].delta, c.delta) << c.bytes + 1;
    else EXPECT_EQ(events[0].button, c.button) << c.bytes + 1;
  }
}

}  // namespace
