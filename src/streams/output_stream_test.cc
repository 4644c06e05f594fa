#include "streams/output_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif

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

// Writes through `out`, attached to `path`, with a writer thread or without one: lines, texts
// of every size, and runs lent from `lent` in pieces of every size; answers what it wrote.
std::string WriteMany(OutputStream& out, const std::string& path, std::string& lent) {
  platform::File file;
  bool ignored = false;
  EXPECT_EQ(platform::CreateExclusive(path, file, ignored), 0);
  EXPECT_EQ(out.Attach(file), 0);
  std::string expected;
  std::size_t at = 0;
  for (int i = 0; i < 300; ++i) {
    const std::string line = "line " + std::to_string(i);
    EXPECT_EQ(out.WriteLine(line, Site::kBodyLine), 0);
    expected += line + "\r\n";
    const std::size_t size = (i * 7919) % (2 * kStreamBuffer);
    if (i % 3 == 0) {
      EXPECT_EQ(out.WriteText(std::string(size, 't'), Site::kBodyLine), 0);
      expected += std::string(size, 't');
    } else if (at + size <= lent.size() / 2) {
      EXPECT_EQ(out.WriteLent(std::string_view(lent).substr(at, size), Site::kBodyLine), 0);
      expected += lent.substr(at, size);
      at += size;
    }
  }
  // The last bytes are lent, many blocks of them, so that the writer is at work on them.
  for (at = lent.size() / 2; at + 2 * kStreamBuffer <= lent.size(); at += 2 * kStreamBuffer) {
    EXPECT_EQ(out.WriteLent(std::string_view(lent).substr(at, 2 * kStreamBuffer), Site::kBodyLine),
              0);
    expected += lent.substr(at, 2 * kStreamBuffer);
  }
  return expected;
}

TEST(OutputStream, TheWriterThreadWritesTheSameBytes) {
  // With a writer thread, or without one, every byte in order; what was lent is its owner's
  // again once it is written, whatever the owner then does with it.
  for (bool threaded : {false, true}) {
    ScratchDir dir;
    BlockWriter writer;
    if (threaded) {
      ASSERT_TRUE(writer.Start(2));
    }
    std::string lent(40 * kStreamBuffer, '\0');
    for (std::size_t i = 0; i < lent.size(); ++i)
      lent[i] = static_cast<char>('a' + i % 26);
    OutputStream out;
    out.UseWriter(&writer);
    const std::string expected = WriteMany(out, dir / "out", lent);
    out.WaitWritten(out.lent_end());
    std::fill(lent.rbegin(), lent.rend(), 'X');  // the bytes lent last first
    ASSERT_EQ(out.Flush(Site::kFinalFlush), 0);
    ASSERT_EQ(out.Close(), 0);
    EXPECT_TRUE(ReadFile(dir / "out") == expected) << threaded;
  }
}

#ifndef _WIN32
TEST(OutputStream, AWriteThatFailsStopsTheWriterAndKeepsItsPlace) {
  // A block handed to the writer fails: it is told at the place of the write that handed it
  // over, whatever is written after it, and nothing handed over later is written, to any file.
  ScratchDir dir;
  BlockWriter writer;
  ASSERT_TRUE(writer.Start(2));
  OutputStream failing, other;
  failing.UseWriter(&writer);
  other.UseWriter(&writer);
  ASSERT_EQ(failing.Attach(platform::File{::open("/dev/full", O_WRONLY)}), 0);
  const std::string block(kStreamBuffer, 'b');
  // The block is handed over as it is full; its failure may come back at once.
  const IOStatus handed = failing.WriteText(block, Site::kBodyLine);
  EXPECT_TRUE(handed == 0 || handed == platform::kDiskFull) << handed;
  EXPECT_EQ(writer.Drain().status, platform::kDiskFull);
  platform::File file;
  bool ignored = false;
  ASSERT_EQ(platform::CreateExclusive(dir / "other", file, ignored), 0);
  ASSERT_EQ(other.Attach(file), 0);
  EXPECT_EQ(other.WriteText(block, Site::kMemberWrite), platform::kDiskFull);
  EXPECT_EQ(other.Flush(Site::kMemberFlush), platform::kDiskFull);
  EXPECT_EQ(failing.Flush(Site::kFinalFlush), platform::kDiskFull);
  const WriteFailure failure = writer.Drain();
  EXPECT_EQ(failure.status, platform::kDiskFull);
  EXPECT_EQ(failure.site, Site::kBodyLine);
  EXPECT_EQ(ReadFile(dir / "other"), "");
  EXPECT_EQ(other.Close(), 0);
  EXPECT_EQ(failing.Close(), 0);
}

TEST(OutputStream, LentBytesAreTheirOwnersOnlyOnceWritten) {
  // A pipe read slowly holds the writer back: WaitWritten returns only once every byte lent
  // before is in the pipe, so that what the owner then does to them is never written.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string read;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char buffer[65536];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
      read.append(buffer, static_cast<std::size_t>(n));
  });
  BlockWriter writer;
  ASSERT_TRUE(writer.Start(2));
  OutputStream out;
  out.UseWriter(&writer);
  ASSERT_EQ(out.Attach(platform::File{ends[1]}), 0);
  std::string lent(8 * kStreamBuffer, 'l');
  for (std::size_t at = 0; at < lent.size(); at += kStreamBuffer)
    ASSERT_EQ(out.WriteLent(std::string_view(lent).substr(at, kStreamBuffer), Site::kBodyLine), 0);
  out.WaitWritten(out.lent_end());
  std::fill(lent.begin(), lent.end(), 'X');
  ASSERT_EQ(out.Flush(Site::kFinalFlush), 0);
  ASSERT_EQ(out.Close(), 0);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(read, std::string(8 * kStreamBuffer, 'l'));
}
#endif

}  // namespace
