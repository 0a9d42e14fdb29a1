// A chunk of the raw record file, parsed on its own: the common records taken whole, and
// everything else left to the sequential reader by ending the records before it; the first
// record's start found from any place in the file; the records taken into the store in order.
// The records and their values are written out here by hand.
#include "input/raw_chunk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "store/record_store.h"
#include "support/program_run.h"

namespace obr {
namespace {

const std::string FILE_HEADER = "survey stnab042  beam velocities\r\n";
// Two sample lines in columns and their thousandths.
const std::string SAMPLE_A = "   1.250  -2.000  12.345 -99.999   0.000\r\n";
const std::array<int32_t, 5> THOUSANDTHS_A = {1250, -2000, 12345, -99999, 0};
const std::string SAMPLE_B = " 100.001   0.001  -0.010   7.000   2.500\r\n";
const std::array<int32_t, 5> THOUSANDTHS_B = {100001, 1, -10, 7000, 2500};

std::string header1(int kind) {
  std::string text = std::to_string(kind);
  text += " 20 45 3 150 4 12 30\r\n";
  return text;
}
std::string header2(int id, int count) {
  std::string text = std::to_string(id);
  text += " 2004 17 25 ";
  text += std::to_string(count);
  text += " 50 8 1230\r\n";
  return text;
}
std::string record(int kind, int id, int count, const std::vector<std::string>& samples) {
  std::string text = header1(kind);
  text += header2(id, count);
  for (const std::string& s : samples) text += s;
  return text;
}

// The text parsed as the chunk [begin, end) of a file, the bytes followed by their slack.
struct Parsed {
  Parsed(const std::string& text, uint64_t begin, uint64_t end, bool known_start)
      : bytes(text + std::string(LINE_SLACK, '\0')) {
    chunk.parse(bytes.data(), text.size(), 0, begin, end, known_start);
  }
  std::string bytes;
  RawChunk chunk;
};

std::array<int32_t, 16> header_values(int kind, int id, int count) {
  return {kind, 20, 45, 3, 150, 4, 12, 30, id, 2004, 17, 25, count, 50, 8, 1230};
}

TEST(RawChunk, CommonRecordsFromAKnownStart) {
  const std::string r1 = record(2, 1, 2, {SAMPLE_A, SAMPLE_B});
  const std::string r2 = record(0, 2, 0, {});
  const std::string r3 = record(1, 3, -3, {});
  const std::string r4 = record(5, 4, 1, {SAMPLE_A});
  const std::string text = FILE_HEADER + r1 + r2 + r3 + r4;
  const uint64_t start = FILE_HEADER.size();
  {
    // The file ends after the last record: the records end there, not at the chunk's end.
    const Parsed parsed(text, start, text.size() + 100, true);
    const RawChunk& c = parsed.chunk;
    ASSERT_TRUE(c.has_start());
    EXPECT_EQ(c.start(), start);
    EXPECT_FALSE(c.complete());
    ASSERT_EQ(c.headers().size(), 4u);
    EXPECT_EQ(c.headers()[0].values, header_values(2, 1, 2));
    EXPECT_EQ(c.headers()[1].values, header_values(0, 2, 0));
    EXPECT_EQ(c.headers()[2].values, header_values(1, 3, -3));
    EXPECT_EQ(c.headers()[3].values, header_values(5, 4, 1));
    EXPECT_EQ(c.headers()[0].end, start + r1.size());
    EXPECT_EQ(c.records_end(), text.size());
    std::vector<int32_t> expected(THOUSANDTHS_A.begin(), THOUSANDTHS_A.end());
    expected.insert(expected.end(), THOUSANDTHS_B.begin(), THOUSANDTHS_B.end());
    expected.insert(expected.end(), THOUSANDTHS_A.begin(), THOUSANDTHS_A.end());
    EXPECT_EQ(std::vector<int32_t>(c.thousandths(), c.thousandths() + 15), expected);
  }
  {
    // A chunk that ends where the third record starts holds the first two, and is complete.
    const uint64_t third = start + r1.size() + r2.size();
    for (const uint64_t end : {third, third + 1}) {
      const Parsed parsed(text, start, end, true);
      EXPECT_EQ(parsed.chunk.headers().size(), end == third ? 2u : 3u);
      EXPECT_TRUE(parsed.chunk.complete());
    }
  }
}

TEST(RawChunk, AnythingUncommonEndsTheRecordsBeforeItsRecord) {
  const std::string r1 = record(2, 1, 2, {SAMPLE_A, SAMPLE_B});
  const std::string r3 = record(1, 3, 1, {SAMPLE_B});
  const std::string h1 = header1(0);
  const std::string h2 = header2(2, 2);
  const std::string samples = SAMPLE_A + SAMPLE_B;
  struct Case {
    const char* name;
    std::string second;  // the second record, or what stands in its place
    size_t records;      // the records parsed
  };
  const Case cases[] = {
      {"a common record", h1 + h2 + samples, 3},
      {"line feeds alone",
       "0 20 45 3 150 4 12 30\n2 2004 17 25 2 50 8 1230\n" + SAMPLE_A.substr(0, 40) + "\n" +
           SAMPLE_B,
       3},
      {"blanks around and between the values", "  0  20 45 3 150 4 12 30  \r\n" + h2 + samples, 3},
      {"signs", "+0 -20 45 3 150 4 12 30\r\n" + h2 + samples, 3},
      {"a trailing 0 on a sample line", h1 + h2 + SAMPLE_A.substr(0, 40) + " 0\r\n" + SAMPLE_B, 3},
      {"seven header values", "0 20 45 3 150 4 12\r\n" + h2 + samples, 1},
      {"nine header values", "0 20 45 3 150 4 12 30 9\r\n" + h2 + samples, 1},
      {"a tab between header values", "0\t20 45 3 150 4 12 30\r\n" + h2 + samples, 1},
      {"a comma between header values", "0,20 45 3 150 4 12 30\r\n" + h2 + samples, 1},
      {"a real among the header values", h1 + "2 2004 17 25 2.0 50 8 1230\r\n" + samples, 1},
      {"a carriage return inside a header line", "0 20 45 3 150\r4 12 30\r\n" + h2 + samples, 1},
      {"a blank line before a header line", h1 + "\r\n" + h2 + samples, 1},
      {"the end-of-file line", "\x1a\r\n" + h1 + h2 + samples, 1},
      {"a sample count above 110", h1 + header2(2, 111) + samples, 1},
      {"a negative zero", h1 + h2 + SAMPLE_A + "   1.000  -0.000   2.000   3.000   4.000\r\n", 1},
      {"a sample line of four values", h1 + h2 + SAMPLE_A + SAMPLE_B.substr(8), 1},
      {"a sample line in free form", h1 + h2 + SAMPLE_A + "1.5 2.5 3.5 4.5 5.5\r\n", 1},
      {"fewer sample lines than counted", h1 + header2(2, 3) + samples, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = FILE_HEADER + r1 + c.second + r3;
    const Parsed parsed(text, FILE_HEADER.size(), text.size() + 1, true);
    EXPECT_EQ(parsed.chunk.headers().size(), c.records);
    EXPECT_FALSE(parsed.chunk.complete());
    if (c.records == 1) {
      EXPECT_EQ(parsed.chunk.records_end(), FILE_HEADER.size() + r1.size());
    }
  }
  // A file that ends inside a record, or without the last line feed.
  for (const size_t cut : {1, 2, 20, 45}) {
    SCOPED_TRACE(cut);
    const std::string text = FILE_HEADER + r1 + r3.substr(0, r3.size() - cut);
    const Parsed parsed(text, FILE_HEADER.size(), text.size() + 1, true);
    EXPECT_EQ(parsed.chunk.headers().size(), 1u);
    EXPECT_EQ(parsed.chunk.records_end(), FILE_HEADER.size() + r1.size());
  }
}

// Records 1 to 6; records 3 and 4 have no samples.
struct SixRecords {
  SixRecords() {
    const std::string records[] = {record(2, 1, 2, {SAMPLE_A, SAMPLE_B}),
                                   record(0, 2, 1, {SAMPLE_B}),
                                   record(1, 3, 0, {}),
                                   record(2, 4, -1, {}),
                                   record(0, 5, 2, {SAMPLE_B, SAMPLE_A}),
                                   record(1, 6, 1, {SAMPLE_A})};
    text = FILE_HEADER;
    for (const std::string& r : records) {
      starts.push_back(text.size());
      text += r;
    }
  }
  // Where a record's start can be told from the lines around it: every record but the 4th,
  // which has no samples and follows one without.
  uint64_t findable_start_from(uint64_t offset) const {
    for (size_t k = 0; k < starts.size(); ++k) {
      if (k != 3 && starts[k] >= offset) return starts[k];
    }
    return UINT64_MAX;
  }
  std::string text;
  std::vector<uint64_t> starts;
};

TEST(RawChunk, TheFirstRecordIsFoundFromAnyPlace) {
  const SixRecords file;
  for (uint64_t begin = FILE_HEADER.size() + 1; begin < file.text.size(); ++begin) {
    SCOPED_TRACE(begin);
    const Parsed parsed(file.text, begin, file.text.size() + 1, false);
    const uint64_t expected = file.findable_start_from(begin);
    ASSERT_EQ(parsed.chunk.has_start(), expected != UINT64_MAX);
    if (expected == UINT64_MAX) continue;
    EXPECT_EQ(parsed.chunk.start(), expected);
    EXPECT_EQ(parsed.chunk.records_end(), file.text.size());
  }
  // Only a start inside the chunk counts.
  const Parsed parsed(file.text, file.starts[1] + 1, file.starts[2], false);
  EXPECT_FALSE(parsed.chunk.has_start());
}

// The six records in a file of a work directory, open for reading, and the chunk sizes that
// the tests read it in: smaller than a line, than a record, and than the file, and larger.
struct SixRecordsFile {
  SixRecordsFile() {
    dir.write("raw", file.text);
    fd = ::open(dir.file("raw").c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
  }
  ~SixRecordsFile() { ::close(fd); }
  static constexpr std::array<uint64_t, 6> CHUNK_SIZES = {7, 50, 97, 130, 500, 4096};
  const SixRecords file;
  testing::WorkDir dir;
  int fd = -1;
};

TEST(RawChunk, ChunksReadFromAFile) {
  const SixRecordsFile opened;
  const SixRecords& file = opened.file;
  const int fd = opened.fd;
  for (const uint64_t size : SixRecordsFile::CHUNK_SIZES) {
    const ChunkPlan plan{FILE_HEADER.size(), file.text.size(), size};
    for (uint64_t k = plan.first_chunk(); k < plan.end_chunk(); ++k) {
      SCOPED_TRACE(std::to_string(size) + " bytes a chunk, chunk " + std::to_string(k));
      RawChunk chunk;
      chunk.load(fd, plan, k);
      EXPECT_EQ(chunk.read_error(), 0);
      const uint64_t expected =
          k == plan.first_chunk() ? file.starts[0] : file.findable_start_from(plan.begin(k));
      ASSERT_EQ(chunk.has_start(), expected < plan.end(k));
      if (!chunk.has_start()) continue;
      EXPECT_EQ(chunk.start(), expected);
      // The records that start in the chunk, the last one read past its end.
      size_t records = 0;
      for (const uint64_t s : file.starts) records += s >= expected && s < plan.end(k);
      EXPECT_EQ(chunk.headers().size(), records);
    }
  }
}

// Each of three slots takes every third chunk into memory lent to it, sized for the widest
// chunks it may take: every chunk of the real plan is read and parsed in that memory, and
// holds the records that a chunk of its own memory holds.
TEST(RawChunk, ChunksReadIntoLentMemory) {
  const SixRecordsFile opened;
  const SixRecords& file = opened.file;
  const int fd = opened.fd;
  constexpr uint64_t SLOTS = 3;
  for (const uint64_t size : SixRecordsFile::CHUNK_SIZES) {
    const ChunkPlan plan{FILE_HEADER.size(), file.text.size(), size};
    const ChunkPlan widest{0, file.text.size(), size};
    for (uint64_t s = 0; s < SLOTS; ++s) {
      std::vector<char> lent(RawChunk::bytes_for(widest, s, SLOTS));
      RawChunk chunk;
      chunk.reserve(widest, s, SLOTS, lent.data());
      for (uint64_t k = plan.first_chunk() + s; k < plan.end_chunk(); k += SLOTS) {
        SCOPED_TRACE(std::to_string(size) + " bytes a chunk, chunk " + std::to_string(k));
        chunk.load(fd, plan, k);
        RawChunk own;
        own.load(fd, plan, k);
        ASSERT_EQ(chunk.has_start(), own.has_start());
        if (!chunk.has_start()) continue;
        EXPECT_EQ(chunk.start(), own.start());
        ASSERT_EQ(chunk.headers().size(), own.headers().size());
        size_t lines = 0;
        for (size_t h = 0; h < own.headers().size(); ++h) {
          EXPECT_EQ(chunk.headers()[h].values, own.headers()[h].values);
          lines += static_cast<size_t>(own.headers()[h].sample_lines());
        }
        if (lines == 0) continue;
        const auto* values = reinterpret_cast<const char*>(chunk.thousandths());
        EXPECT_GE(values, lent.data());
        EXPECT_LE(values + lines * 5 * sizeof(int32_t), lent.data() + lent.size());
        EXPECT_EQ(std::memcmp(chunk.thousandths(), own.thousandths(), lines * 5 * sizeof(int32_t)),
                  0);
      }
    }
  }
}

TEST(RawChunk, RecordsTakenIntoTheStoreInOrder) {
  const SixRecords file;
  const Parsed parsed(file.text, FILE_HEADER.size(), file.text.size() + 1, true);
  ASSERT_EQ(parsed.chunk.headers().size(), 6u);
  auto store = std::make_unique<RecordStore>();
  TakenRecords taken{0, 1, FILE_HEADER.size(), {}};
  take_chunk_records(parsed.chunk, *store, taken);
  EXPECT_EQ(taken.records, 6);
  EXPECT_EQ(taken.lines, 1 + 4 + 3 + 2 + 2 + 4 + 3);
  EXPECT_EQ(taken.offset, file.text.size());
  const int64_t first_lines[] = {2, 6, 9, 11, 13, 17};
  const int kinds[] = {2, 0, 1, 2, 0, 1};
  for (int r = 1; r <= 6; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(store->rec_first_line[r], first_lines[r - 1]);
    EXPECT_EQ(store->rec_kind[r], kinds[r - 1]);
    EXPECT_EQ(store->tilt(r), 20);
    EXPECT_EQ(store->rec_line1[r][6], 30);
    EXPECT_EQ(store->rec_line2[r][0], r);
    EXPECT_EQ(store->rec_line2[r][7], 1230);
  }
  EXPECT_EQ(store->sample_count(4), -1);
  const double a[] = {1.25, -2.0, 12.345, -99.999, 0.0};
  const double b[] = {100.001, 0.001, -0.01, 7.0, 2.5};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(store->sample(1, 1, k), a[k]);
    EXPECT_EQ(store->sample(1, 2, k), b[k]);
    EXPECT_EQ(store->sample(2, 1, k), b[k]);
    EXPECT_EQ(store->sample(5, 2, k), a[k]);
    EXPECT_EQ(store->sample(6, 1, k), a[k]);
    EXPECT_EQ(store->sample(3, 1, k), 0.0);  // untouched
  }
  // Never beyond the last record the store holds.
  auto full = std::make_unique<RecordStore>();
  TakenRecords almost{MAX_RECORDS - 2, 100, FILE_HEADER.size(), {}};
  take_chunk_records(parsed.chunk, *full, almost);
  EXPECT_EQ(almost.records, MAX_RECORDS);
  EXPECT_EQ(almost.offset, file.starts[2]);
  EXPECT_EQ(almost.lines, 100 + 4 + 3);
  EXPECT_EQ(full->rec_first_line[MAX_RECORDS], 105);
}

}  // namespace
}  // namespace obr
