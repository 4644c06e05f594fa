#include "streams/output_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/kernel_sets.h"
#include "tests/scratch.h"

namespace {

class OutputStreamKernels : public KernelSets {};
INSTANTIATE_TEST_SUITE_P(Every, OutputStreamKernels, EverySet(), KernelSetLabel);

TEST_P(OutputStreamKernels, WritesDosLines) {
  // A run of lines ended by CR LF or a bare LF, longer than the buffer, is made half a buffer
  // at a time: each bare LF gets its CR, also where the pieces part a CR LF, and no other
  // byte changes.
  const std::size_t half = kStreamBuffer / 2;
  for (std::size_t cr : {half - 2, half - 1, half}) {
    std::string lines, expected;
    while (lines.size() + 100 < cr) {
      lines += std::string(60, 'a') + "\n";
      expected += std::string(60, 'a') + "\r\n";
    }
    const std::string last(cr - lines.size(), 'b');
    lines += last + "\r\n";
    expected += last + "\r\n";
    for (int i = 0; i < 4000; ++i) {
      const std::string text(i % 50, 'c');
      lines += text + (i % 2 ? "\n" : "\r\n");
      expected += text + "\r\n";
    }
    ScratchDir dir;
    OutputStream out;
    platform::File file;
    bool ignored = false;
    ASSERT_EQ(platform::CreateExclusive(dir / "out", file, ignored), 0);
    out.Attach(file);
    ASSERT_EQ(out.WriteText("head\r\n", Site::kBodyLine), 0);
    ASSERT_EQ(out.WriteDosLines(lines, Site::kBodyLine), 0);
    ASSERT_EQ(out.WriteDosLines("\n\n\r\n", Site::kBodyLine), 0);
    ASSERT_EQ(out.Flush(Site::kBodyLine), 0);
    ASSERT_EQ(out.Close(), 0);
    EXPECT_TRUE(ReadFile(dir / "out") == "head\r\n" + expected + "\r\n\r\n\r\n") << cr;
  }
}

TEST_P(OutputStreamKernels, WritesLinesWithoutTheirLeads) {
  // Lines longer in all than the buffer, whose leads fall on every side of the place where
  // the buffer is full, also when the buffer has less room than a lead when they start: each
  // line loses its lead, and nothing else.
  for (std::size_t head : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                           kStreamBuffer - 2, kStreamBuffer - 1}) {
    std::string lines, expected;
    for (int i = 0; lines.size() < 3 * kStreamBuffer; ++i) {
      const std::string text(i % 41, 'w');
      const std::string end = i % 2 ? "\n" : "\r\n";
      lines += "XYZ" + text + end;
      expected += text + end;
    }
    ScratchDir dir;
    OutputStream out;
    platform::File file;
    bool ignored = false;
    ASSERT_EQ(platform::CreateExclusive(dir / "out", file, ignored), 0);
    out.Attach(file);
    ASSERT_EQ(out.WriteText(std::string(head, 'h'), Site::kBodyLine), 0);
    ASSERT_EQ(out.WriteWithoutLeads(lines, 3, Site::kBodyLine), 0);
    ASSERT_EQ(out.Flush(Site::kBodyLine), 0);
    ASSERT_EQ(out.Close(), 0);
    EXPECT_TRUE(ReadFile(dir / "out") == std::string(head, 'h') + expected) << head;
  }
}

TEST(OutputStream, WritesBytesInOrder) {
  ScratchDir dir;
  std::string expected;
  {
    OutputStream out;
    EXPECT_EQ(out.WriteText("x", Site::kBodyLine), kStreamNotOpen);
    platform::File file;
    bool ignored = false;
    ASSERT_EQ(platform::CreateExclusive(dir / "out", file, ignored), 0);
    out.Attach(file);
    const std::string big(100000, 'b');
    for (int i = 0; i < 5000; ++i) {
      std::string line = "line " + std::to_string(i);
      ASSERT_EQ(out.WriteLine(line, Site::kBodyLine), 0);
      expected += line + "\r\n";
      if (i % 1000 == 0) {
        ASSERT_EQ(out.WriteText(big, Site::kBodyLine), 0);
        expected += big;
      }
    }
    ASSERT_EQ(out.Flush(Site::kBodyLine), 0);
    ASSERT_EQ(out.Close(), 0);
    EXPECT_EQ(out.Close(), kStreamNotOpen);
  }
  EXPECT_EQ(ReadFile(dir / "out"), expected);
}

}  // namespace
